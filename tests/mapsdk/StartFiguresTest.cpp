/*
 * Checks the figures the map engine works out at its start: screen size and density, device
 * numbers and names, the data folder, tile kinds, the location mode and the relay address. The
 * plain tests plant system facts, a platform string or configuration texts and read the results
 * back, while the MapSdk tests build an engine and inspect the CMapApp it filled. What is planted
 * is shared by the whole process, so it has to be in place before the engine or the measuring call
 * reads it, and tests put it back afterwards where later ones could be misled.
 */
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>

#include "engine/base/VMem.h"
#include "engine/map/MapEntry.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "platform/ns/AppHome.h"
#include "platform/ui/system/SystemFacts.h"
#include "tests/mapsdk/MapSdkFixture.h"

using namespace zazengine;

namespace {

// The old facts are dropped first, then a whole new record is set, so nothing carries over from an
// earlier case. The default model "Phone" matches none of the known device models, which lets the
// platform string decide in the device tests.
void useFacts(double scale, bool tall, const std::string& version, const std::string& model = "Phone") {
    ui::resetSystemFactsForTesting();
    ui::SystemFacts f;
    f.scale = scale;
    f.tallScreen = tall;
    f.systemVersion = version;
    f.model = model;
    ui::setSystemFacts(f);
}

std::string utf8(CVString s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetBuffer(0)[i]);  // ASCII in these tests
    return out;
}

}  // namespace

TEST(ScreenMetrics, ByModeAndSystemVersion) {
    struct Case {
        double scale;
        bool tall;
        const char* version;
        bool noMode;
        int width, height, dpi;
    };
    // Scale 2 doubles the figures to 640 x 960 at 326 dpi, but just from system 3.2 on: 3.1 with
    // the same scale still reports 320 x 480 at 163. A missing screen mode gives size 0 x 0 with a
    // density of 163.
    for (const Case& c : {Case{2, false, "8.1", false, 640, 960, 326}, Case{2, true, "8.1", false, 640, 1136, 326},
                          Case{1, false, "8.1", false, 320, 480, 163}, Case{2, false, "3.1", false, 320, 480, 163},
                          Case{2, false, "3.2", false, 640, 960, 326}, Case{2, false, "8.1", true, 0, 0, 163}}) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.tall ? " tall " : " ") + c.version + (c.noMode ? " no mode" : ""));
        useFacts(c.scale, c.tall, c.version);
        DeviceInfo::setNoScreenModeForTesting(c.noMode);
        // This fills the record that both calls below read, so the facts and the mode switch must
        // be set before it.
        InitScreenMetrics();
        tagScreenMetrics m{};
        ASSERT_EQ(VGetScreenMetrics(&m), 1);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.dpiX, c.dpi);
        EXPECT_EQ(m.dpiY, c.dpi);
        tagVersionInfo info;
        VGetScreenInfo(&info);  // reads the measured record, not the screen
        EXPECT_EQ(info.m_screenSize.cx, c.width);
        EXPECT_EQ(info.m_screenDpi.cy, c.dpi);
        // Clears the forced missing mode, so that it can't reach the next case.
        DeviceInfo::resetForTesting();
    }
    VClearScreenMetrics();
}

TEST(DeviceInfoTest, ModelsDevicesAndNames) {
    useFacts(2, false, "8.1");
    struct Case {
        std::optional<std::string> platform;
        // Model and device are separate numberings that agree for some phones and not for others:
        // "iPod4,1" is model 5 but device 9. Device 9 is also the answer for a platform that isn't
        // recognised, while the model is then 0.
        int model, device;
        bool os4;
        const char* name;
    };
    for (const Case& c : {Case{"iPhone1,1", 6, 6, false, "iPhone"}, Case{"iPhone1,2", 7, 7, false, "iPhone 3G"},
                          Case{"iPhone2,1", 8, 8, false, "Unknown"}, Case{"iPhone3,1", 9, 9, false, "Unknown"},
                          Case{"iPod1,1", 2, 9, false, "Unknown"}, Case{"iPod4,1", 5, 9, true, "Unknown"},
                          Case{"iPad1,1", 10, 9, false, "Unknown"}, Case{"i386", 1, 9, false, "Unknown"},
                          Case{"iPhone4,1", 0, 9, true, "Unknown"}, Case{"iPhone3,1x", 0, 9, false, "Unknown"},
                          Case{std::nullopt, 0, 9, true, "Unknown"}}) {
        // The whole string has to match: "iPhone3,1x" gives model 0 although "iPhone3,1" gives 9.
        // An unreadable platform is handled like an unknown one, yet counts as OS 4.
        DeviceInfo::setPlatformForTesting(c.platform);
        SCOPED_TRACE(c.platform.value_or("(unreadable)"));
        EXPECT_EQ(DeviceInfo::detectModel(), c.model);
        EXPECT_EQ(DeviceInfo::detectDevice(), c.device);
        EXPECT_EQ(DeviceInfo::isOS4(), c.os4);
        EXPECT_EQ(DeviceInfo::isEmulator(), c.model == 1);
        EXPECT_EQ(DeviceInfo::returnDeviceName(true), c.name);
    }
    // With the override gone, platform() must return the machine name that uname reports for the
    // computer running the test.
    DeviceInfo::resetForTesting();
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(DeviceInfo::platform(), std::string(u.machine));

    // The device model wins over the machine name.
    struct ModelCase {
        const char* model;
        int device;
        bool ipod;
        const char* name;
    };
    for (const ModelCase& c :
         {ModelCase{"iPhone Simulator", 1, false, "iPhone Simulator"}, ModelCase{"iPad", 10, true, "Unknown"},
          ModelCase{"iPod touch", 2, true, "iPod Touch"}, ModelCase{"iPod Touch", 2, true, "iPod Touch"},
          ModelCase{"iPod", 2, true, "iPod Touch"}}) {
        // The platform string is no longer overridden here, so the numbers and names come from the
        // device model alone. Three spellings of the iPod model lead to the same device 2 and the
        // one name "iPod Touch".
        useFacts(2, false, "8.1", c.model);
        EXPECT_EQ(DeviceInfo::detectDevice(), c.device) << c.model;
        EXPECT_EQ(DeviceInfo::isIPodTouch(), c.ipod) << c.model;
        EXPECT_EQ(DeviceInfo::returnDeviceName(false), c.name) << c.model;
    }
    useFacts(2, false, "8.1");
}

TEST_F(MapSdk, TheEngineStartFillsTheDataFolderAndTheVersionTexts) {
    // The facts come before build(), because the engine start copies them into m_envInfo.
    useFacts(2, false, "8.1", "TestPhone");
    CMapApp* app = build();
    std::string expected = ns::cachesDirectory() + "/VazadMapSdk/";
    // The closing slash is part of the stored path, and the folder itself has to exist once the
    // engine has started.
    EXPECT_EQ(utf8(app->m_envInfo.m_strDataPath), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_EQ(utf8(app->m_envInfo.m_strVersion1), "TestPhone");
    EXPECT_EQ(utf8(app->m_envInfo.m_strVersion3), "8.1");
    EXPECT_EQ(app->m_envInfo.m_screenSize.cx, 640);
    EXPECT_EQ(app->m_envInfo.m_screenDpi.cx, 326);
}

TEST_F(MapSdk, TheMapViewChoosesPixelTypesByDpiAndRefusesBadWindows) {
    CMapApp* app = build();
    int view = 0;
    ASSERT_EQ(window.Create(&view), 1);
    ASSERT_EQ(window.MoveWindow(0, 0, CVSize(320, 480)), 1);
    EXPECT_EQ(app->InitMapView(&window, 0, 0, 0, 0, 320, 480, 12), 0) << "no map control";
    app->m_pMapControl = VNew<CAppMapControl>(1);
    EXPECT_EQ(app->InitMapView(nullptr, 0, 0, 0, 0, 320, 480, 12), 0) << "no window";
    struct Size {
        int left, top, right, bottom;
    };
    // Refused are an empty width or height, reversed edges and any side of 16384. In the last case
    // right minus left is 4294967295, which doesn't fit in 32 bits and would wrap to -1 in a plain
    // int subtraction.
    for (const Size& s : {Size{0, 0, 0, 480}, Size{0, 0, 320, 0}, Size{10, 0, 5, 480}, Size{0, 0, 16384, 10},
                          Size{0, 0, 10, 16384}, Size{INT32_MIN, 0, INT32_MAX, 10}}) {
        EXPECT_EQ(app->InitMapView(&window, 0, 0, s.left, s.top, s.right, s.bottom, 12), 0)
            << s.left << " " << s.top << " " << s.right << " " << s.bottom;
    }
    auto* g = dynamic_cast<CVMainGlobalMan*>(GetGlobalMan());
    // Together with the missing bitmap this shows that the arguments are checked before anything
    // is bound or allocated.
    EXPECT_EQ(g->m_pWnd, nullptr) << "a refusal binds nothing";
    EXPECT_EQ(app->m_bitmap.GetHandle(), nullptr);

    struct Dpi {
        int x, y;
        const char *map, *satellite;
    };
    // Either density above 180 is enough for the "H" kinds: 181 x 163 and 163 x 181 both choose
    // them, 180 x 180 does not.
    for (const Dpi& d :
         {Dpi{326, 326, "m256H", "sateH"}, Dpi{181, 163, "m256H", "sateH"}, Dpi{163, 181, "m256H", "sateH"},
          Dpi{180, 180, "m256", "sate"}, Dpi{163, 163, "m256", "sate"}}) {
        // This replaces the density measured at the start; each InitMapView call reads it afresh.
        app->m_envInfo.m_screenDpi = CVSize(d.x, d.y);
        ASSERT_EQ(app->InitMapView(&window, 1000, -2000, 0, 0, 320, 480, 12), 1);
        EXPECT_EQ(app->m_urlTranslater.GetMapTileKind().Compare(d.map), 0) << d.x << " x " << d.y;
        EXPECT_EQ(app->m_urlTranslater.GetSatelliteTileKind().Compare(d.satellite), 0) << d.x << " x " << d.y;
    }
    // 16383 is the last width accepted. A height of 1 keeps the buffer small: 16383 pixels of 32
    // bits are 65532 bytes.
    EXPECT_EQ(app->InitMapView(&window, 0, 0, 0, 0, 16383, 1, 12), 1) << "the widest window the buffer takes";
    // The wide call moved the centre to 0,0, so the view is set up again before its centre, level
    // and bitmap are checked.
    ASSERT_EQ(app->InitMapView(&window, 1000, -2000, 0, 0, 320, 480, 12), 1);
    EXPECT_EQ(g->m_pWnd, &window);
    EXPECT_EQ(g->m_nBitsPerPixel, 32);
    EXPECT_EQ(GetMapLevel(), 12);
    _VPoint centre{};
    GetMapCenter(&centre);
    EXPECT_EQ(centre.x, 1000);
    EXPECT_EQ(centre.y, -2000);
    EXPECT_EQ(app->m_bitmap.GetBitmapSize().cx, 320);

    // The screen context follows the window's size.
    ASSERT_NE(app->GetScreenDC(), nullptr);
    ASSERT_EQ(window.MoveWindow(0, 0, CVSize(200, 100)), 1);
    // MoveWindow alone isn't followed by a check; the bitmap is compared after GetScreenDC has
    // been asked again.
    ASSERT_NE(app->GetScreenDC(), nullptr);
    EXPECT_EQ(app->m_bitmap.GetBitmapSize().cx, 200);
    EXPECT_EQ(app->m_bitmap.GetBitmapSize().cy, 100);
}

TEST_F(MapSdk, Utf8ToGbkConvertsChinese) {
    build();
    int length = -1;
    char* gbk = Utf8ToGbk("中国", 6, &length);
    ASSERT_NE(gbk, nullptr);
    // The length counts the closing zero: two characters take 6 bytes in UTF-8 and 4 in GBK, plus
    // 1.
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(gbk), "\xD6\xD0\xB9\xFA");
    VDelete(gbk);
    gbk = Utf8ToGbk("", 0, &length);
    ASSERT_NE(gbk, nullptr);
    // Zero input bytes still yield an allocated buffer holding just the terminator, so the caller
    // has to release it with VDelete as well.
    EXPECT_EQ(length, 1);
    EXPECT_EQ(gbk[0], 0);
    VDelete(gbk);
}

TEST_F(MapSdk, LocationModeBitsAndASecondStartKeepOneTimer) {
    CMapApp* app = build();
    auto* location = VNew<CAppLocationControl>(1);
    app->m_pLocationControl = location;
    EXPECT_EQ(location->m_nModeBits, 3);
    struct Case {
        int bits, mode;
    };
    // The modes don't follow the order of the bits: 0, 1, 2 and 3 give modes 1, 5, 3 and 2.
    for (const Case& c : {Case{3, 2}, Case{0, 1}, Case{1, 5}, Case{2, 3}}) {
        location->m_nModeBits = c.bits;
        location->Start();
        EXPECT_EQ(location->GetLocMode(), c.mode) << c.bits;
    }
    int timers = 0;
    for (int i = 0; i < app->m_msgMan.GetTimerCount(); ++i) timers += app->m_msgMan.GetTimerId(i) == kTimerLocation;
    // Start ran four times without a Stop in between, so a start that added its own timer would
    // give 4 here.
    EXPECT_EQ(timers, 1);
    location->Stop();
    EXPECT_EQ(app->m_msgMan.GetTimerCount(), 0);
}

TEST(MapEngineConfiguration, MalformedValuesKeepTheDefaults) {
    struct Case {
        const char* relay;
        const char* image;
        const char* host;
        int port;
        const char* url;
    };
    for (const Case& c :
         {Case{"127.0.0.1:8081", "http://tiles.test/map", "127.0.0.1", 8081, "http://tiles.test/map/"},
          Case{"maps.test:443", "https://tiles.test/", "maps.test", 443, "https://tiles.test/"},
          Case{"127.0.0.1", "ftp://x/", "127.0.0.1", 80, ""}, Case{"host:0", "http://", "127.0.0.1", 80, ""},
          Case{"host:99999", "http://a b/", "127.0.0.1", 80, ""}, Case{"ho st:80", "", "127.0.0.1", 80, ""},
          Case{":80", "http://x\n/", "127.0.0.1", 80, ""}}) {
        SetMapEngineConfiguration(c.relay, c.image);
        ASSERT_EQ(InitMapEngine(), 1);
        CMapApp* app = GetMapApp();
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->m_strRelayHost, c.host) << c.relay;
        EXPECT_EQ(app->m_nRelayPort, c.port) << c.relay;
        EXPECT_EQ(utf8(app->m_strMapImageUrl), c.url) << c.image;
        // Each round ends with a release so that the next InitMapEngine builds a new app from the
        // new configuration.
        ReleaseMapEngine();
    }
    SetMapEngineConfiguration("", "");
}

TEST_F(MapSdk, AnUnwritableCachesFolderStillStartsTheEngine) {
    // An ordinary file stands where the hook's path needs a folder, so no folder can be created
    // beneath it.
    std::string file = ns::cachesDirectory() + "/not-a-folder";
    std::filesystem::create_directories(ns::cachesDirectory());
    { std::ofstream(file) << "x"; }
    PlatformHooks hooks;
    hooks.cachesPath = [file] { return file + "/Caches"; };
    // The hooks must be in place before the engine starts and asks for the caches path.
    VSetPlatformHooks(hooks);
    CMapApp* app = buildAndStart();
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file + "/VazadMapSdk"));
    EXPECT_TRUE(managers[0]->stop());
    managers.clear();
    // The hooks are process-wide and would otherwise hand this unusable path to later tests.
    VSetPlatformHooks({});
}
