// Chooses the proxy of one request before it connects: the caller's explicit proxy, the system
// settings (or the environment), or a proxy auto-configuration script read from a file or fetched by
// a second request. Held by its request and reaching it only through Host. Runs on the request's
// thread under its cancelledLock; whatever happens to a script, the request goes on, directly unless
// a proxy was found.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/ZRRequestSettings.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/Operation.h"
#include "platform/ns/URL.h"

class ZRProxyChooser {
  public:
    /// What the chooser needs of its request; the request implements it. Called on the request's
    /// thread under its lock.
    class Host {
      public:
        /// The request's cancelledLock.
        virtual std::recursive_mutex& requestLock() = 0;
        /// Where the chosen proxy is written.
        virtual ZRRequestSettings& requestSettings() = 0;
        virtual ns::Ref<ns::URL> requestURL() const = 0;
        virtual const std::string& requestRunLoopMode() const = 0;
        virtual bool runsSynchronously() const = 0;
        /// Failed or cancelled: nothing more is done for it.
        virtual bool hasEnded() const = 0;
        /// Sends the request, with whatever proxy was chosen.
        virtual void restart() = 0;
        /// Ends the request with `error` before it connected.
        virtual void failBeforeConnecting(const ns::Ref<ns::Error>& error) = 0;
        /// Expires when the request is gone: late events for it are dropped.
        virtual std::weak_ptr<void> lifetime() = 0;
        /// The script at `url`, fetched now with a request of its own; nil when that fails.
        virtual std::optional<std::string> fetchScriptNow(const ns::Ref<ns::URL>& url) = 0;
        /// Starts fetching the script at `url` with a queued request of its own; `done` is called
        /// later on this request's thread, while it lives, with that request and the script (nil
        /// when the fetch failed).
        using ScriptDone = std::function<void(const ns::Ref<ns::Operation>&, std::optional<std::string>)>;
        virtual ns::Ref<ns::Operation> fetchScriptLater(const ns::Ref<ns::URL>& url, ScriptDone done) = 0;

      protected:
        ~Host() = default;
    };

    explicit ZRProxyChooser(Host& host) : host_(host) {}
    ZRProxyChooser(const ZRProxyChooser&) = delete;
    ZRProxyChooser& operator=(const ZRProxyChooser&) = delete;

    ns::Ref<ns::URL> PACurl;
    bool isPACFileRequest = false;  // this request fetches a script for another: it goes direct

    /// True when the request may start now; false when the chooser starts it once a script has been
    /// read (or the request has failed).
    bool configureProxies();
    /// Runs `script` for the request's address and takes its first proxy; nothing changes on failure.
    void runPACScript(const std::optional<std::string>& script);
    /// The request has ended: a script being read or fetched for it is abandoned (a fetch is cancelled,
    /// giving its place in the queue back).
    void stopFetching();

  private:
    void fetchPACFile();
    void finishedDownloadingPACFile(const ns::Ref<ns::Operation>& scriptRequest,
                                    const std::optional<std::string>& script);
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

    Host& host_;
    ns::Ref<ns::Operation> PACFileRequest_;
    ns::Ref<ns::InputStream> PACFileReadStream_;
    std::shared_ptr<ns::StreamDelegate> PACStreamDelegate_;
    ns::Ref<ns::MutableData> PACFileData_;
    /// The address (scheme, host, port) the engine chose the proxy for; nil for a proxy the caller named.
    std::optional<std::string> chosenFor_;
};
