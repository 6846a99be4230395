// Parsers of the offline-map service's replies: the task list of offline city packages and the version
// triple.
#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "engine/services/CJsonReplyParser.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

// "result"."error" is 0; a missing one counts as 0, one of another kind does not.
bool errorIsZero(const cJSON* root) {
    // A reply without a "result" object counts as failed, unlike one whose "result" merely lacks
    // "error".
    const cJSON* result = ObjectMember(root, "result");
    if (!result) return false;
    const cJSON* error = cJSON_GetObjectItem(result, "error");
    if (!error) return true;
    return cJSON_IsNumber(error) && SaturateToInt(error->valuedouble) == 0;
}

// Writes to out only when the member has text, so a default survives a missing member.
bool intText(const cJSON* item, const char* name, int* out) {
    const char* text = StringMember(item, name);
    if (!text) return false;
    *out = TextToInt(text);
    return true;
}

// "a|b|" into a, b: a part after the last "|" only when not empty.
void splitFiles(const char* text, CVStringArray& files) {
    // For "a|b|" the bars at 1 and 3 yield "a" and "b", and part then rests on the final zero, so
    // nothing more is added. An empty part between two bars, as in "a||b", is kept.
    const char* part = text;
    for (const char* bar; (bar = std::strchr(part, '|')); part = bar + 1)
        files.SetAtGrow(files.GetSize(), CVString(std::string(part, size_t(bar - part)).c_str()));
    if (*part) files.SetAtGrow(files.GetSize(), CVString(part));
}

// Each member read here is required, and the first one missing ends the parse with 0. Fields read
// before that point are already set in the task.
int parseTask(const cJSON* item, tag_OfflineTask* task) {
    if (!cJSON_IsObject(item)) return 0;
    const char* name = StringMember(item, "name");
    if (!name || !intText(item, "cityid", &task->cityId)) return 0;
    const char* files = StringMember(item, "task");
    const cJSON* size = cJSON_GetObjectItem(item, "size");
    if (!files || !size) return 0;
    task->name = CVString(name);
    splitFiles(files, task->files);
    // The size may come as a number or as text. Another kind, such as null, counts as 0 without
    // rejecting the task; only a missing member does that.
    task->size = cJSON_IsNumber(size)   ? SaturateToInt(size->valuedouble)
                 : cJSON_IsString(size) ? TextToInt(size->valuestring)
                                        : 0;
    const char* version = nullptr;
    if (!intText(item, "center_x", &task->centreX) || !intText(item, "center_y", &task->centreY) ||
        !intText(item, "l", &task->level) || !intText(item, "ls", &task->firstLevel) ||
        !intText(item, "le", &task->lastLevel) || !(version = StringMember(item, "cityver")))
        return 0;
    task->cityVersion = CVString(version);
    return 1;
}

}  // namespace

int CJsonReplyParser::ParseOfflineTasks(const cJSON* root, CVArray<tag_OfflineTask>* out) {
    if (!out) return 0;
    // Emptied before the checks, so a failed reply leaves no tasks from an earlier one.
    out->SetSize(0);
    const cJSON* content = ArrayMember(root, "content");
    if (!errorIsZero(root) || !content) return 0;
    AppendEach(content, *out, parseTask);
    return 1;
}

int CJsonReplyParser::ParseVersions(const cJSON* root, tag_OfflineVersions* out) {
    if (!out || !errorIsZero(root)) return 0;
    const cJSON* versions = ArrayMember(ObjectMember(root, "content"), "version");
    if (!versions || cJSON_GetArraySize(versions) < 1) return 0;
    // Only the first element is read; further ones are ignored.
    const cJSON* first = cJSON_GetArrayItem(versions, 0);
    // Each text is stored as soon as it is found. If "task_version" is missing, the picture
    // version has already been replaced, so the result is complete only when 1 is returned.
    const char* text = nullptr;
    if (!(text = StringMember(first, "pic_version"))) return 0;
    out->pictureVersion = CVString(text);
    if (!(text = StringMember(first, "task_version"))) return 0;
    out->taskVersion = CVString(text);
    if (!(text = StringMember(first, "city_version"))) return 0;
    out->cityVersion = CVString(text);
    return 1;
}

}  // namespace zazengine
