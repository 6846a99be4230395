/*
 * Turns the offline lists into records and back, as JSON files in GBK. Reading takes the bytes
 * through UTF-16 to UTF-8 for cJSON, then small field readers fill a record or reject it. Writing
 * builds the JSON text by hand, escapes what GBK cannot hold and goes through a temporary file.
 * For the city, update and version lists Load must come before Save, since it sets the folder Save
 * writes to. The update list also counts how often the local halves name each block file, while a
 * newly saved city list is only flagged and read again at the next search.
 */
#include "engine/offline/COLRecordFiles.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VString.h"
#include "engine/offline/COLRequestClient.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVFile.h"

namespace zazengine {

namespace {

struct JsonFree {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

// Takes ownership of the parsed tree; a file that cannot be read or parsed gives a null pointer,
// which the cJSON type checks in the loaders treat as the wrong type.
Json readJson(const CVString& path) { return Json(olfiles::ReadGbkJsonFile(path)); }

CVString fromUtf8(const char* text) { return olfiles::FromUtf8(text); }
bool readHalf(const cJSON* e, char half, COLUpdateElement* out);

// Null for a missing key and also when the object itself is null or no object, so the readers
// below need only one type check.
const cJSON* item(const cJSON* object, const char* name) {
    return cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
}

bool stringOf(const cJSON* object, const char* name, CVString* out) {
    const cJSON* j = item(object, name);
    if (!cJSON_IsString(j)) return false;
    *out = fromUtf8(j->valuestring);
    return true;
}

// Reads a number kept as a JSON string: "131" gives 131, while a bare 131 is refused. On failure
// *out stays as it was.
bool decimalOf(const cJSON* object, const char* name, int* out) {
    CVString text;
    if (!stringOf(object, name, &text)) return false;
    *out = olfiles::DecimalText(text);
    return true;
}

bool numberOf(const cJSON* object, const char* name, int* out) {
    const cJSON* j = item(object, name);
    if (!cJSON_IsNumber(j)) return false;
    // Converting a double outside the int range is undefined in C++, so the value is clamped
    // first: 3e9 becomes 2147483647, and NaN, the one value unequal to itself, becomes 0.
    double v = j->valuedouble;
    *out = v != v ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int(v);
    return true;
}

CVString number(int v) {
    CVString s;
    s.Format(u"%d", v);
    return s;
}

// One half of an update record in the template's order; keys carry the half's letter ("l" or "s").
bool readHalf(const cJSON* e, char half, COLUpdateElement* out) {
    // The half's letter goes in front of the field's: for 's' the status is "sl" and the first
    // level "ss", for 'l' they are "ll" and "ls".
    auto k = [half](const char* rest) { return std::string(1, half) + rest; };
    // The chain stops at the first field that is missing or of the wrong type and leaves *out
    // partly filled, so a caller must drop the record on false.
    if (!decimalOf(e, k("i").c_str(), &out->cityId) || !stringOf(e, k("n").c_str(), &out->name) ||
        !numberOf(e, k("r").c_str(), &out->ratio) || !numberOf(e, k("u").c_str(), &out->size) ||
        !numberOf(e, k("l").c_str(), &out->status) || !numberOf(e, k("x").c_str(), &out->centreX) ||
        !numberOf(e, k("y").c_str(), &out->centreY) || !stringOf(e, k("dv").c_str(), &out->dataVersion) ||
        !stringOf(e, k("mv").c_str(), &out->mapVersion) || !decimalOf(e, k("b").c_str(), &out->level) ||
        !decimalOf(e, k("s").c_str(), &out->firstLevel) || !decimalOf(e, k("e").c_str(), &out->lastLevel) ||
        !stringOf(e, k("cv").c_str(), &out->cityVersion))
        return false;
    // The one optional field: a record without it still loads, with the flag at 0.
    if (!decimalOf(e, k("up").c_str(), &out->updateFlag)) out->updateFlag = 0;
    const cJSON* files = item(e, k("t").c_str());
    // A half needs at least one entry in its file list, otherwise it is refused and
    // COLUpdateFile::Load leaves the whole city out.
    if (!cJSON_IsArray(files) || cJSON_GetArraySize(files) < 1) return false;
    const cJSON* f = nullptr;
    cJSON_ArrayForEach(f, files) {
        CVString name;
        if (stringOf(f, "d", &name)) out->files.SetAtGrow(out->files.GetSize(), name);
    }
    return true;
}

// Must stay in step with readHalf: ids, levels and the update flag are quoted because decimalOf
// accepts only strings, while ratio, size, status and centre are bare for numberOf. A field
// written the other way would make Load drop the city.
void writeHalf(CVString& t, const COLUpdateElement& e, char half, bool last) {
    const CVString h(std::string(1, half).c_str());
    auto key = [&](const char* rest) { return CVString("\"") + h + rest + "\":"; };
    t += key("i") + "\"" + number(e.cityId) + "\",";
    t += key("n") + "\"" + olfiles::JsonEscaped(e.name) + "\",";
    t += key("r") + number(e.ratio) + "," + key("u") + number(e.size) + "," + key("l") + number(e.status) + "," +
         key("x") + number(e.centreX) + "," + key("y") + number(e.centreY) + ",";
    t += key("dv") + "\"" + olfiles::JsonEscaped(e.dataVersion) + "\"," + key("mv") + "\"" +
         olfiles::JsonEscaped(e.mapVersion) + "\",";
    t += key("b") + "\"" + number(e.level) + "\"," + key("s") + "\"" + number(e.firstLevel) + "\"," + key("e") + "\"" +
         number(e.lastLevel) + "\",";
    t += key("cv") + "\"" + olfiles::JsonEscaped(e.cityVersion) + "\"," + key("up") + "\"" + number(e.updateFlag) +
         "\",";
    t += key("t") + "\r\n  [\r\n";
    for (int i = 0; i < e.files.GetSize(); ++i)
        t += CVString("    {\"d\":\"") + olfiles::JsonEscaped(e.files[i]) +
             (i + 1 < e.files.GetSize() ? "\"},\r\n" : "\"}\r\n");
    // The server half follows the local one in the same object, so only the local half's list ends
    // with a comma.
    t += last ? "  ]\r\n" : "  ],\r\n ";
}

}  // namespace

// savedRatio is not copied: the target keeps its own, and code that needs it must set it after the
// assignment, as COLUpdateFile::Load does.
COLUpdateElement& COLUpdateElement::operator=(const COLUpdateElement& o) {
    if (this == &o) return *this;
    cityId = o.cityId;
    name = o.name;
    ratio = o.ratio;
    status = o.status;
    centreX = o.centreX;
    centreY = o.centreY;
    size = o.size;
    dataVersion = o.dataVersion;
    mapVersion = o.mapVersion;
    level = o.level;
    firstLevel = o.firstLevel;
    lastLevel = o.lastLevel;
    updateFlag = o.updateFlag;
    cityVersion = o.cityVersion;
    files.Copy(o.files);
    return *this;
}

namespace olfiles {

int DecimalText(const CVString& text) { return text.IsEmpty() ? 0 : vwtoi(text.GetData()); }

// Makes text fit between JSON quotes in a GBK file. Plain runs are copied whole and only the units
// between them rewritten: for a"b the quote at 1 flushes "a", adds \" and sets plain to 2, and the
// last flush adds "b".
CVString JsonEscaped(const CVString& text) {
    CVString out;
    const int n = text.GetLength();
    int plain = 0;  // start of the run of units written as they are
    auto flush = [&](int upTo) {
        if (upTo > plain) out += text.Mid(plain, upTo - plain);
    };
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const char* simple = c == u'"' ? "\\\"" : c == u'\\' ? "\\\\" : nullptr;
        bool escape = simple || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF);
        if (!escape && c >= 0x80) {
            char gbk[4];
            escape = VWideCharToMultiByte(kCodePageGbk, &c, 1, gbk) <= 0;
        }
        if (!escape) continue;
        flush(i);
        if (simple) {
            out += simple;
        } else {
            CVString u;
            u.Format(u"\\u%04X", unsigned(c));
            out += u;
        }
        plain = i + 1;
    }
    flush(n);
    return out;
}

int WriteText(const CVString& path, const CVString& text) {
    if (path.Find(u'/') < 0) return 0;  // no folder: a keeper that was never loaded
    // The first conversion, without a buffer, only gives the byte count; the second fills the
    // buffer.
    int n = text.IsEmpty() ? 0 : VWideCharToMultiByte(kCodePageGbk, text.GetData(), text.GetLength(), nullptr);
    // One zero byte more than the text is written to the file; ParseGbkJson strips it again when
    // reading.
    std::string bytes(size_t(n > 0 ? n : 0) + 1, '\0');
    if (n > 0) VWideCharToMultiByte(kCodePageGbk, text.GetData(), text.GetLength(), bytes.data());
    // Written beside the file and renamed over it: a kill mid-write leaves the old list, not a cut one.
    const CVString temp = path + ".tmp";
    {
        CVFile f;
        if (!f.Open(temp, CVFile::modeWrite | CVFile::modeCreate)) return 0;
        if (f.Write(bytes.data(), unsigned(bytes.size())) != unsigned(bytes.size())) {
            f.Close();
            CVFile::Remove(temp);
            return 0;
        }
        f.Flush();
    }
    if (CVFile::Replace(temp, path)) return 1;
    CVFile::Remove(temp);
    return 0;
}

// Stores the bytes as they are, with no conversion and no added zero. The folder must end with its
// slash, since the names are appended directly. The temporary name is the same for each target, so
// two stores into one folder must not overlap.
int StoreThroughTemp(const CVString& folder, const char* name, const void* bytes, int length) {
    if (!bytes || length < 0 || folder.IsEmpty()) return 0;
    const CVString temp = folder + "UpdateTmp.dat";
    {
        CVFile f;
        if (!f.Open(temp, CVFile::modeWrite | CVFile::modeCreate)) return 0;
        if (f.Write(bytes, unsigned(length)) != unsigned(length)) {
            f.Close();
            CVFile::Remove(temp);
            return 0;
        }
        f.Flush();
    }
    const CVString target = folder + name;
    CVFile::Remove(target);
    return CVFile::Rename(temp, target);
}

// The caller owns the tree and frees it with cJSON_Delete. A maxBytes of 0 or less sets no limit;
// an empty, too long or partly read file gives null.
cJSON* ReadGbkJsonFile(const CVString& path, long maxBytes) {
    CVFile f;
    if (!f.Open(path, CVFile::modeRead)) return nullptr;
    long length = f.GetLength();
    if (length <= 0 || length > INT32_MAX || (maxBytes > 0 && length > maxBytes)) return nullptr;
    std::string bytes(size_t(length), '\0');
    if (f.Read(bytes.data(), unsigned(length)) != unsigned(length)) return nullptr;
    return ParseGbkJson(bytes.data(), int(bytes.size()));
}

bool ReadRecordHalf(const cJSON* object, char half, COLUpdateElement* out) { return readHalf(object, half, out); }

// cJSON expects UTF-8, so the GBK bytes go through UTF-16 first, each step measured and then
// converted. Zeros at the end are cut off before parsing. The caller owns the result.
cJSON* ParseGbkJson(const char* bytes, int length) {
    if (!bytes || length <= 0) return nullptr;
    int units = VMultiByteToWideChar(kCodePageGbk, bytes, length, nullptr);
    if (units <= 0) return nullptr;
    std::u16string wide(size_t(units), u'\0');
    units = VMultiByteToWideChar(kCodePageGbk, bytes, length, wide.data());
    int n = VWideCharToMultiByte(kCodePageUtf8, wide.data(), units, nullptr);
    if (n <= 0) return nullptr;
    std::string utf8(size_t(n), '\0');
    n = VWideCharToMultiByte(kCodePageUtf8, wide.data(), units, utf8.data());
    while (n > 0 && utf8[size_t(n - 1)] == '\0') --n;
    return cJSON_ParseWithLength(utf8.data(), size_t(n));
}

CVString FromUtf8(const char* text) {
    CVString out;
    if (!text || !*text) return out;
    const int n = int(std::char_traits<char>::length(text));
    // Never more units than bytes; the conversion reports bytes consumed, so the text ends at its zero.
    std::u16string wide(size_t(n) + 1, u'\0');
    VMultiByteToWideChar(kCodePageUtf8, text, n, wide.data());
    out = wide.c_str();
    return out;
}

int IsHighDensityScreen() {
    auto* man = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (!man || !man->m_pEnvInfo) return 0;
    // Either direction is enough: 181 by 160 counts as high density, 180 by 180 does not.
    return man->m_pEnvInfo->m_screenDpi.cx >= 181 || man->m_pEnvInfo->m_screenDpi.cy >= 181 ? 1 : 0;
}

}  // namespace olfiles

int COLCityListFile::Load(const CVString& folder) {
    // Cleared before reading, so a missing or broken file leaves an empty list and not the
    // previous one.
    clearLists();
    m_strFolder = folder;
    Json root = readJson(folder + m_fileName);
    if (!cJSON_IsArray(root.get())) return 0;
    // A negative m_nHighDensity asks the screen; 0 or more overrides it. The answer picks which of
    // the two sizes in each entry becomes the record's size.
    const bool high = m_nHighDensity < 0 ? olfiles::IsHighDensityScreen() : m_nHighDensity != 0;
    const char* sizeKey = high ? "sh" : "sl";
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, root.get()) {
        COLSearchRecord r;
        if (!decimalOf(e, "i", &r.cityId) || !stringOf(e, "n", &r.name) || !decimalOf(e, sizeKey, &r.size)) continue;
        m_records.SetAtGrow(m_records.GetSize(), r);
    }
    return 1;
}

int COLCityListFile::Save(const void* bytes, int length) {
    // A reply that is not a list (cut short, an error object) would replace a good list with one that
    // loads empty, and its version would be recorded so it is never fetched again: keep the old file.
    Json root(olfiles::ParseGbkJson(static_cast<const char*>(bytes), length));
    if (!cJSON_IsArray(root.get())) return 0;
    if (!olfiles::StoreThroughTemp(m_strFolder, m_fileName, bytes, length)) return 0;
    // The records in memory stay as they are until the next Find or Contains. The version keeper
    // is told only now, when the new file is in place.
    m_bReload = 1;
    if (m_pVersions) m_pVersions->FileUpdated(CVString(m_fileName));
    return 1;
}

void COLSearchFile::reloadIfFlagged() {
    if (!m_bReload) return;
    // Cleared before Load, whose result is ignored, so an unreadable file is not read again at
    // each search.
    m_bReload = 0;
    Load(m_strFolder);
}

// Matches any part of the name and keeps the file's order; an empty keyword gives all records. The
// result is the member list, which the next Find overwrites, so copy what must last longer.
CVArray<COLSearchRecord>& COLSearchFile::Find(const CVString& keyword) {
    reloadIfFlagged();
    m_matches.SetSize(0);
    for (int i = 0; i < m_records.GetSize(); ++i)
        if (keyword.IsEmpty() || m_records[i].name.Find(keyword.GetData(), 0) >= 0)
            m_matches.SetAtGrow(m_matches.GetSize(), m_records[i]);
    return m_matches;
}

int COLSearchFile::Contains(int cityId) {
    reloadIfFlagged();
    for (int i = 0; i < m_records.GetSize(); ++i)
        if (m_records[i].cityId == cityId) return 1;
    return 0;
}

void COLUpdateFile::Clear() {
    m_records.SetSize(0);
    m_refs.RemoveAll();
}

// A record counts only when both halves read. Clear also empties the reference counts, so loading
// twice does not double them.
int COLUpdateFile::Load(const CVString& folder) {
    Clear();
    m_strFolder = folder;
    Json root = readJson(folder + "OfflineUpdate.dat");
    if (!cJSON_IsArray(root.get())) return 0;
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, root.get()) {
        COLUpdateRecord r;
        if (!readHalf(e, 'l', &r.local) || !readHalf(e, 's', &r.server)) continue;
        // Only the local half's files are counted, and only for a record that is kept.
        AddFileRefs(r.local.files);
        const int n = m_records.GetSize();
        if (m_records.SetAtGrow(n, r)) m_records[n].local.savedRatio = r.local.ratio;  // assignment leaves it
    }
    return 1;
}

int COLUpdateFile::Save() {
    CVString t("[\r\n");
    for (int i = 0; i < m_records.GetSize(); ++i) {
        t += "{";
        writeHalf(t, m_records[i].local, 'l', false);
        writeHalf(t, m_records[i].server, 's', true);
        t += i + 1 < m_records.GetSize() ? "},\r\n" : "}\r\n";
    }
    t += "]";
    return olfiles::WriteText(m_strFolder + "OfflineUpdate.dat", t);
}

// Adds to the queue without emptying it. Status 2 goes to the end; status 1 is set to 2 in the
// record itself and goes to the front. Records A(2), B(1), C(2) give B, A, C; of two with status 1
// the later one ends up first. The change is in memory until Save.
void COLUpdateFile::CollectQueue(CVArray<COLUpdateRecord>& queue) {
    for (int i = 0; i < m_records.GetSize(); ++i) {
        COLUpdateRecord& r = m_records[i];
        if (r.local.status == 2) {
            queue.SetAtGrow(queue.GetSize(), r);
        } else if (r.local.status == 1) {
            r.local.status = 2;
            queue.InsertAt(0, r);
        }
    }
}

// The map's pointer value is the count itself, not an address, so nothing is allocated or freed. A
// new name starts from null, which is 0, and becomes 1.
void COLUpdateFile::AddFileRef(const CVString& name) {
    void* count = nullptr;
    m_refs.Lookup(name, count);
    m_refs.SetAt(name, reinterpret_cast<void*>(reinterpret_cast<intptr_t>(count) + 1));
}

// The count stops at 0 and the name stays in the map; an unknown name is ignored. GetFileRef gives
// 0 in both cases.
void COLUpdateFile::ReleaseFileRef(const CVString& name) {
    void* count = nullptr;
    if (!m_refs.Lookup(name, count)) return;
    intptr_t n = reinterpret_cast<intptr_t>(count);
    m_refs.SetAt(name, reinterpret_cast<void*>(n > 0 ? n - 1 : 0));
}

int COLUpdateFile::GetFileRef(const CVString& name) const {
    void* count = nullptr;
    return m_refs.Lookup(name, count) ? int(reinterpret_cast<intptr_t>(count)) : 0;
}

void COLUpdateFile::AddFileRefs(const CVStringArray& files) {
    for (int i = 0; i < files.GetSize(); ++i) AddFileRef(files[i]);
}

int COLUpdateFile::IndexOf(int cityId) const {
    for (int i = 0; i < m_records.GetSize(); ++i)
        if (m_records[i].local.cityId == cityId) return i;
    return -1;
}

// Gives 0 when the city is already listed, 1 when it is the first in an empty list and 2 when it
// joins others.
int COLWifiLogFile::Add(int cityId) {
    for (int i = 0; i < m_cities.GetSize(); ++i)
        if (m_cities[i] == cityId) return 0;
    const int first = m_cities.GetSize() == 0;
    m_cities.SetAtGrow(m_cities.GetSize(), cityId);
    return first ? 1 : 2;
}

int COLWifiLogFile::Save() {
    CVString t("[\r\n");
    for (int i = 0; i < m_cities.GetSize(); ++i)
        t += CVString("{\"i\":") + number(m_cities[i]) + (i + 1 < m_cities.GetSize() ? "},\r\n" : "}\r\n");
    t += "]";
    return olfiles::WriteText(m_strFolder + "OfflineWifilog.dat", t);
}

int COLVersionFile::Load(const CVString& folder) {
    m_strFolder = folder;
    // Reset first, because stringOf leaves a field alone when its key is missing: an object
    // without "m" still loads and gives 1, with map at its default.
    m_record = COLVersionRecord();
    Json root = readJson(folder + "OfflineVersion.dat");
    if (!cJSON_IsObject(root.get())) return 0;
    stringOf(root.get(), "d", &m_record.data);
    stringOf(root.get(), "m", &m_record.map);
    stringOf(root.get(), "c", &m_record.cityList);
    return 1;
}

int COLVersionFile::Save() {
    CVString t = CVString("{\"d\":\"") + olfiles::JsonEscaped(m_record.data) + "\",\"m\":\"" +
                 olfiles::JsonEscaped(m_record.map) + "\",\"c\":\"" + olfiles::JsonEscaped(m_record.cityList) + "\"}";
    return olfiles::WriteText(m_strFolder + "OfflineVersion.dat", t);
}

}  // namespace zazengine
