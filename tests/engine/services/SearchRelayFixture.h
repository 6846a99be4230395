// Shared by the request manager and search control tests: the engine's network on loopback, the environment
// the address builder needs, and the fake relay answering every request with one chosen body.
#pragma once

#include <string>

#include "engine/platform/CEnvInfo.h"
#include "engine/services/CSearchManager.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "tests/engine/net/NetFixture.h"

class SearchRelayTest : public EngineNet {
  protected:
    void SetUp() override {
        EngineNet::SetUp();
        env.m_strVersion1 = "Phone5,2";
        env.m_strAppId = "com.example.tradedir";
        man.m_pEnvInfo = &env;
        answer(fakes::search::AnswerBody("poi_lists", "list_in_city"));
    }
    /// Sets up a manager's clients on the fake relay.
    void initManager(zazengine::CSearchManager& mgr) {
        mgr.SetRelayOfBoth("127.0.0.1", relayPort);
        ASSERT_EQ(mgr.Init(&urls, &sockets), 1);
    }
    static void closeManager(zazengine::CSearchManager& mgr) {
        mgr.CityClient().UnInit();
        mgr.UnInit();
    }
    void answer(std::string body) {
        relay.fallback([body](const fakes::RelayRequest&) { return fakes::RelayAnswer::text(body); });
    }

    zazengine::CEnvInfo env;
    zazengine::CUrlTranslater urls;
};
