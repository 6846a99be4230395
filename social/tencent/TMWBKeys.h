// The two 32-character key texts of the app-to-app login, built at run time: the request key encrypts
// what this app sends to the microblog app, the reply key decrypts what it sends back. The peer app
// keeps its own copy of both.
#pragma once

#include <string>

std::string TMWBRequestKey();
std::string TMWBReplyKey();
