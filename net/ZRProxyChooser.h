// Chooses the proxy of one request before it connects: the caller's explicit proxy, the system
// settings (or the environment), or a proxy auto-configuration script read from a file or fetched by
// a second request. Runs on the request's thread under its cancelledLock; whatever happens to a
// script, the request goes on, directly unless a proxy was found.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/URL.h"

class ZRHTTPRequest;

class ZRProxyChooser {
  public:
    explicit ZRProxyChooser(ZRHTTPRequest& owner) : owner_(owner) {}
    ZRProxyChooser(const ZRProxyChooser&) = delete;
    ZRProxyChooser& operator=(const ZRProxyChooser&) = delete;

    ns::Ref<ns::URL> PACurl;
    bool isPACFileRequest = false;  // this request fetches a script for another: it goes direct

    /// True when the request may start now; false when the chooser starts it once a script has been
    /// read (or the request has failed).
    bool configureProxies();
    /// Runs `script` for the request's address and takes its first proxy; nothing changes on failure.
    void runPACScript(const std::optional<std::string>& script);

  private:
    void fetchPACFile();
    void finishedDownloadingPACFile(const std::shared_ptr<ZRHTTPRequest>& scriptRequest);
    void handlePACFileEvent(ns::StreamEvent event);
    // The proxy a request takes: the host, port and type of a proxy description.
    struct Choice {
        std::optional<std::string> host;
        int port = 0;
        std::optional<std::string> type;
    };
    static Choice choiceFrom(const ns::Ref<ns::Dictionary>& proxy);
    void take(const Choice& choice);
    void takeProxy(const ns::Ref<ns::Dictionary>& proxy);
    void takeEnvironmentProxy();

    ZRHTTPRequest& owner_;
    std::shared_ptr<ZRHTTPRequest> PACFileRequest_;
    ns::Ref<ns::InputStream> PACFileReadStream_;
    std::shared_ptr<ns::StreamDelegate> PACStreamDelegate_;
    ns::Ref<ns::MutableData> PACFileData_;
};
