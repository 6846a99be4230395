// A global manager with loaded code-page tables, as the engine start-up leaves it.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"

class EngineBase : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(man.Init(nullptr), 1);
        ASSERT_EQ(man.m_pCMMap->Load(), 1);
        zazengine::VSetGlobalMan(&man);
    }
    void TearDown() override { zazengine::VSetGlobalMan(nullptr); }

    zazengine::CVMainGlobalMan man;
};
