#include "demo/AppTourStops.h"

#include <string>

#include "demo/desktop/Tour.h"

namespace demo {

namespace {

// The app's tour stops, after the scenes, in one launched app: it launches with the tenant
// unreachable (the retry alert), the tenant comes back and "重试" brings the drawer, then the menu.
void registerLaunchAndInformationStops() {
    desktop::addAppTourStop("app-launch",
                            "wait-for \"重试\" 40\n"
                            "idle 1\n"
                            "shot app-launch-failed\n"
                            "tenant {\"faults\":{\"/app/init.do\":\"none\"}}\n"
                            "tap \"重试\"\n"
                            "idle 10\n"
                            "shot app-drawer\n");
    desktop::addAppTourStop("app-menu",
                            "tap 20 42\n"
                            "idle 10\n"
                            "shot app-menu-open\n"
                            "tap 250 300\n"
                            "idle 10\n");
    // The information list: the headline with its banner, the picker (from the supply section's bar), a
    // category, search results and an item's detail.
    desktop::addAppTourStop("information-list",
                            "wait-for \"头条\" 20\n"
                            "idle 10\n"
                            "shot information-list\n");
    desktop::addAppTourStop("information-picker",
                            "tap 20 42\n"
                            "idle 10\n"
                            "tap \"供应\"\n"
                            "idle 10\n"
                            "tap 298 42\n"
                            "idle 10\n"
                            "shot information-picker\n"
                            "tap \"全国\"\n"
                            "idle 10\n"
                            "tap 20 42\n"
                            "idle 10\n"
                            "tap \"资讯\"\n"
                            "idle 10\n");
    desktop::addAppTourStop("information-category",
                            "tap \"行业新闻\"\n"
                            "idle 10\n"
                            "shot information-category\n"
                            "tap \"头条\"\n"
                            "idle 10\n");
    desktop::addAppTourStop("information-search",
                            "tap 300 42\n"
                            "idle 5\n"
                            "type \"资讯1\"\n"
                            "return\n"
                            "idle 10\n"
                            "shot information-search\n");
    desktop::addAppTourStop("information-detail",
                            "tap \"丝绸行业资讯1\"\n"
                            "idle 10\n"
                            "wait 2\n"
                            "wait-for \"资讯详情\" 30\n"
                            "shot information-detail\n"
                            "tap 20 42\n"
                            "idle 10\n");
    // The merchants, messages and "more" tabs, each reached through the menu.
    desktop::addAppTourStop(
        "app-merchants",
        "tap 20 42\nidle 10\ntap 60 195\nidle 10\nwait-for \"杭州丝绸公司1\" 20\nwait 2\nshot app-merchants\n"
        "wait-for \"杭州丝绸公司1\" 20\nwait 2\ntap \"杭州丝绸公司1\"\nidle 10\nwait-for \"我的供应\" 20\nidle "
        "10\nwait 3\nidle 10\nwait 3\n"
        "wait-for \"我的供应\" 20\nwait 2\ntap \"我的供应\"\nidle 10\nwait 2\nshot app-merchant-supplies\n"
        "wait-for \"我的求购\" 20\nwait 2\ntap \"我的求购\"\nidle 10\nwait 2\nshot app-merchant-buyings\n"
        "wait-for \"公司概述\" 20\nwait 2\ntap \"公司概述\"\nidle 10\nwait 2\nshot app-merchant-overview\n"
        "tap 205 118\nidle 10\nwait 1\nshot app-merchant-map\n"
        "tap 20 42\nidle 10\ntap 20 42\nidle 10\n");
    desktop::addAppTourStop(
        "app-messages",
        "tap 20 42\nidle 10\ntap 60 245\nidle 10\nwait-for \"当前通知1\" 20\nwait 2\nshot app-messages\n"
        "tap 300 42\nidle 10\nwait-for \"历史通知13\" 20\nwait 2\nshot app-messages-history\n"
        // The detail's back tap waits for its answer and overlay to go; the history's
        // own text tells that it is back.
        "idle 10\nwait 3\nidle 10\ntap \"历史通知13\"\nwait-for \"加载完成\" 20\nidle 10\nwait 3\nidle 10\n"
        "shot app-message-detail\n"
        "tap 20 42\nwait-for \"历史内容13\" 20\nidle 10\nwait 1\n"
        "tap 20 42\nwait-for \"当前通知1\" 20\nidle 10\nwait 1\n");
    desktop::addAppTourStop("app-more",
                            "tap 20 42\nidle 10\nwait-for \"更多\" 20\ntap 60 295\nidle 10\nwait 2\nshot app-more\n"
                            "tap 60 89\nidle 10\nwait 2\nshot app-more-detail\n"
                            "tap 20 42\nidle 10\n");
}

// The trade tabs' tour stops, after the app's: the supply list (two offers a row, the demo's style), its
// search results, the picker over it, an offer with pictures and the photo viewer, an offer without
// pictures; the purchase-request list and a request's detail.
void registerTradeTourStops() {
    desktop::addAppTourStop(
        "app-supply",
        "tap 20 42\nidle 5\nwait-for \"供应\" 20\ntap \"供应\"\nwait-for \"供应丝绸1号\" 30\nidle 5\n"
        "shot app-supply-list\n"
        "tap 265 42\nidle 2\ntype \"丝绸\"\nreturn\nwait-for \"供应丝绸9号\" 30\nidle 5\n"
        "shot app-supply-search\n"
        "tap 265 42\nidle 2\ntap 265 42\nidle 5\n"
        "tap 298 42\nwait-for \"选择地区\" 30\nidle 5\nwait 1\nshot app-supply-picker\n"
        "tap \"全国\"\nidle 5\nwait 1\n");
    desktop::addAppTourStop("app-supply-detail",
                            "tap 240 290\nwait-for \"地址：苏州市中山路4号\" 30\nidle 5\nwait 2\n"
                            "shot app-supply-detail\n"
                            "tap 160 150\nidle 8\nwait 1\nshot app-photo-viewer\n"
                            "tap 30 42\nidle 5\nwait 1\ntap 30 42\nidle 5\nwait 1\n"
                            "tap 240 160\nwait-for \"地址：温州市中山路2号\" 30\nidle 5\nwait 2\n"
                            "shot app-supply-detail-plain\n"
                            "tap 30 42\nidle 5\nwait 1\n");
    desktop::addAppTourStop(
        "app-buying",
        "tap 20 42\nidle 5\nwait-for \"求购\" 20\ntap \"求购\"\nwait-for \"求购丝绸1批\" 30\nidle 5\n"
        "shot app-buying-list\n"
        "tap \"求购丝绸1批\"\nwait-for \"地址：宁波市解放路1号\" 30\nidle 5\nwait 2\n"
        "shot app-buying-detail\n"
        "tap 30 42\nidle 5\nwait 1\n");
}

// The merchant map's tour stops, after the trade tabs': from the fourth merchant's detail (far enough from
// the demo device for a transit route), the map with the pin, the pin's bubble, the transit route, its
// plans and plan 1's steps; then, the map opened again each time, the driving route and its steps and the
// walking route.
void registerMerchantMapTourStops() {
    const std::string map = "tap 205 118\nidle 20\nwait 1\nidle 20\n";
    const std::string bubble = "tap 160 255\nidle 20\nwait 1\n";
    const std::string route = "idle 30\nwait 1\nidle 20\n";
    desktop::addAppTourStop("app-map-pin",
                            "tap 20 42\nidle 10\ntap 60 195\nidle 10\nwait-for \"杭州绍兴黄酒公司4\" 20\n"
                            "wait 2\ntap \"杭州绍兴黄酒公司4\"\nidle 10\nwait-for \"我的供应\" 20\nidle 10\n"
                            "wait 3\nidle 10\n" +
                                map + "shot app-map-pin\n");
    desktop::addAppTourStop("app-map-bubble", bubble + "shot app-map-bubble\n");
    desktop::addAppTourStop("app-map-transit", "tap 160 185\n" + route + "shot app-map-transit\n");
    desktop::addAppTourStop("app-map-plans", "tap 30 444\nidle 10\nwait 1\nshot app-map-plans\n");
    desktop::addAppTourStop("app-map-plan-steps",
                            "tap 160 160\nidle 10\nwait 1\nshot app-map-plan-steps\n"
                            "tap 20 42\nidle 10\ntap 20 42\nidle 10\ntap 20 42\nidle 10\n");
    desktop::addAppTourStop("app-map-driving", map + bubble + "tap 96 185\n" + route +
                                                   "shot app-map-driving\n"
                                                   "tap 30 444\nidle 10\nwait 1\nshot app-map-driving-steps\n"
                                                   "tap 20 42\nidle 10\ntap 20 42\nidle 10\n");
    desktop::addAppTourStop("app-map-walking", map + bubble + "tap 224 185\n" + route +
                                                   "shot app-map-walking\n"
                                                   "tap 20 42\nidle 10\n");
}

}  // namespace

void registerAppTourStops() {
    registerLaunchAndInformationStops();
    registerTradeTourStops();
    registerMerchantMapTourStops();
}

}  // namespace demo
