#pragma once
// A script run in the page's own world at the start of each load, in the top
// frame of the pages `allow` names only.
#include <webkit2/webkit2.h>

namespace morva::shell {

inline void add_page_script(WebKitUserContentManager* ucm, const char* source,
                            const char* const* allow) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

}  // namespace morva::shell
