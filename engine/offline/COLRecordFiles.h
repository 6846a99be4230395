// The offline map's record files in the engine data folder and the small keepers that load and save them:
// the hot-city and searchable city lists ("OfflineHotcity.dat", "OfflineSearch.dat", stored as the
// server sent them, through "UpdateTmp.dat"), the update list ("OfflineUpdate.dat", one record per city
// with its local and server halves), the Wi-Fi log ("OfflineWifilog.dat", written only) and the server
// version triple ("OfflineVersion.dat").
//
// Files the engine writes follow fixed templates with CR LF line ends, in code page 0 (GBK), with one zero
// byte after the text. Names and versions holding a double quote, a backslash, a control character or a
// character without a GBK form are written as JSON escapes so the file still parses and they come back
// intact; other text is written byte for byte. Readers take a file that is missing, empty or not JSON as an
// empty keeper (0) and skip elements that lack a required member or hold the wrong kind. No locks: the
// data manager's mutex guards them.
#pragma once

#include "engine/base/CVArray.h"
#include "engine/base/CVMap.h"
#include "engine/base/CVString.h"

struct cJSON;

namespace zazengine {

class COLDatasetVersions;
using CVStringArray = CVArray<CVString, const CVString&>;

/// One city of the hot-city and search lists.
struct COLSearchRecord {
    int cityId = 0;
    CVString name;
    int size = 0;
};

/// One half of an update record.
struct COLUpdateElement {
    COLUpdateElement() = default;
    COLUpdateElement(const COLUpdateElement& other) { *this = other; }
    /// Copies every field but the saved ratio.
    COLUpdateElement& operator=(const COLUpdateElement& other);

    int cityId = 0;
    CVString name;
    int ratio = 0;  // 10000 complete
    int savedRatio = 0;
    int status = 0;  // 1 downloading, 2 waiting, 3 paused, 4 complete
    int centreX = 0;
    int centreY = 0;
    int size = 0;
    CVString dataVersion;
    CVString mapVersion;
    int level = 0;
    int firstLevel = 0;
    int lastLevel = 0;
    int updateFlag = 0;
    CVString cityVersion;
    CVStringArray files;
};

/// A city's offline state: what is on the device, then what the server offers.
struct COLUpdateRecord {
    COLUpdateElement local;
    COLUpdateElement server;
};

/// The server's versions: city list ("c"), data ("d"), map ("m").
struct COLVersionRecord {
    CVString cityList;
    CVString data;
    CVString map;
    bool operator==(const COLVersionRecord& o) const {
        return cityList.Compare(o.cityList) == 0 && data.Compare(o.data) == 0 && map.Compare(o.map) == 0;
    }
};

namespace olfiles {
/// Decimal text: an optional '-' then digits; anything else in front gives 0.
int DecimalText(const CVString& text);
/// The text as a JSON string body: quote, backslash, control characters and characters without a GBK
/// form escaped; everything else as it is.
CVString JsonEscaped(const CVString& text);
/// text in code page 0 with one zero byte after it, into folder + name through path + ".tmp" and a rename
/// (the old file stays whole until the new one is). 1 or 0.
int WriteText(const CVString& path, const CVString& text);
/// Bytes into folder + "UpdateTmp.dat", then moved over folder + name. 0 leaves the old file in place.
int StoreThroughTemp(const CVString& folder, const char* name, const void* bytes, int length);
/// An engine file's GBK bytes (or the server's copy of one) parsed through UTF-16 and UTF-8, so the text
/// and its escapes come back as the same characters; null when empty or not JSON. Free with cJSON_Delete.
cJSON* ParseGbkJson(const char* bytes, int length);
/// A whole file's GBK text parsed as by ParseGbkJson; null when missing, empty, longer than maxBytes (when
/// above 0) or not JSON.
cJSON* ReadGbkJsonFile(const CVString& path, long maxBytes = 0);
/// A parsed string (UTF-8) as an engine string.
CVString FromUtf8(const char* text);
/// One half of an update record from a JSON object whose keys carry the half's letter ('l' or 's');
/// every key but the update flag present, the file list an array of at least one object.
bool ReadRecordHalf(const cJSON* object, char half, COLUpdateElement* out);
/// 1 when the screen of the engine's environment has 181 dpi or more on either axis.
int IsHighDensityScreen();
}  // namespace olfiles

/// Reads and stores the city lists; the size key is "sh" on high-density screens, else "sl".
class COLCityListFile {
  public:
    virtual ~COLCityListFile() = default;
    /// Screen density used for the size key: -1 takes the engine's screen (default), 0 low, 1 high.
    void SetHighDensity(int flag) { m_nHighDensity = flag; }
    /// Told when a stored download changed (its version is recorded there).
    void SetDatasetVersions(COLDatasetVersions* versions) { m_pVersions = versions; }
    /// Empties the lists and reads the file from folder; 1 when it parsed.
    int Load(const CVString& folder);
    /// The downloaded bytes stored through "UpdateTmp.dat"; sets the reload flag. 1 or 0.
    int Save(const void* bytes, int length);

    CVString m_strFolder;
    int m_bReload = 0;
    CVArray<COLSearchRecord> m_records;

  protected:
    COLCityListFile(const char* fileName) : m_fileName(fileName) {}
    virtual void clearLists() { m_records.SetSize(0); }

    const char* m_fileName;
    int m_nHighDensity = -1;
    COLDatasetVersions* m_pVersions = nullptr;
};

class COLHotCityFile : public COLCityListFile {
  public:
    COLHotCityFile() : COLCityListFile("OfflineHotcity.dat") {}
};

class COLSearchFile : public COLCityListFile {
  public:
    COLSearchFile() : COLCityListFile("OfflineSearch.dat") {}
    /// Reloads first when flagged; an empty keyword matches every record, else names containing it.
    CVArray<COLSearchRecord>& Find(const CVString& keyword);
    /// Reloads first when flagged; 1 when a record has the id.
    int Contains(int cityId);

    CVArray<COLSearchRecord> m_matches;

  protected:
    void clearLists() override {
        m_records.SetSize(0);
        m_matches.SetSize(0);
    }
    void reloadIfFlagged();
};

class COLUpdateFile {
  public:
    /// Empties the list and the counts, then reads "OfflineUpdate.dat"; 1 when it parsed.
    int Load(const CVString& folder);
    int Save();
    /// Waiting cities appended in list order; an interrupted download (1) turned back to waiting (2) and put
    /// first.
    void CollectQueue(CVArray<COLUpdateRecord>& queue);
    void AddFileRef(const CVString& name);
    void ReleaseFileRef(const CVString& name);
    int GetFileRef(const CVString& name) const;
    void AddFileRefs(const CVStringArray& files);
    void Clear();
    /// The listed record with that local id; -1 when absent.
    int IndexOf(int cityId) const;

    CVString m_strFolder;
    CVArray<COLUpdateRecord> m_records;
    CVMapStringToPtr m_refs{10};
};

class COLWifiLogFile {
  public:
    /// 1 when the list was empty, 2 when appended, 0 when already logged.
    int Add(int cityId);
    int Save();

    CVString m_strFolder;
    CVArray<int> m_cities;
};

class COLVersionFile {
  public:
    int Load(const CVString& folder);
    int Save();

    CVString m_strFolder;
    COLVersionRecord m_record;
};

}  // namespace zazengine
