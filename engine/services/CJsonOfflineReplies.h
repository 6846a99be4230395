// The reply readers of one family (the offline-map service's task list and version triple), reached through
// CJsonReplyParser, whose header says what each answers. Stateless; the shared member readers come from the parser.
// Main thread (or any one thread at a time).
#pragma once

#include "engine/services/CJsonReplyParser.h"

namespace zazengine {

class CJsonOfflineReplies : private CJsonReplyParser {
  public:
    static int ParseOfflineTasks(const cJSON* root, CVArray<tag_OfflineTask>* out);
    static int ParseVersions(const cJSON* root, tag_OfflineVersions* out);
};

}  // namespace zazengine
