#!/usr/bin/env python3
# Writes tenant.json, the demo tenant's records: enough for several pages of every list and filter.
# Run again after changing it; the output is committed. Deterministic (no randomness).
import json
import math

IMG = "{BASE}/images"
cities = ["杭州", "宁波", "温州", "南京", "苏州"]
goods = ["龙井茶", "丝绸", "竹制品", "茶具", "绍兴黄酒", "青瓷", "宣纸", "刺绣"]
provinces = [33, 32]


def html(i):
    if i % 3 == 0:
        return f'<p>第{i}条正文。</p><img src="{IMG}/p600x400.png" width="600" height="400">'
    if i % 3 == 1:
        return f'<p>第{i}条正文，图片无尺寸。</p><img src="{IMG}/p600x300.png">'
    return f"<p>第{i}条正文，没有图片。</p>"


base_time = 1400000000
info_types = [{"categoryname": n, "id": str(100 + k)} for k, n in enumerate(["行业新闻", "政策法规", "展会信息"])]
informations = []
for i in range(1, 36):  # 35 records: several pages
    r = {"id": i, "title": f"{goods[i % len(goods)]}行业资讯{i}", "modifytime": base_time + i * 3600,
         "createtime": base_time + i * 3600, "infomemo": html(i), "categoryid": int(info_types[i % 3]["id"]),
         "headline": 1 if i <= 7 else 0}
    if i % 4 != 0:
        r["showpic"] = f"{IMG}/p200x100.png"
    # Pictures the loaders must survive: a JPEG, a broken file and one the host does not have.
    if i in (5, 6, 9):
        r["showpic"] = {5: f"{IMG}/p600x400.jpg", 6: f"{IMG}/broken.png", 9: f"{IMG}/missing.png"}[i]
    if i == 3:
        r["headline"] = "1"  # some servers send the flag as text
    informations.append(r)

def merchant_title(i):
    """The name of merchant i: an offer's or a request's "merchantname" is that of the merchant its "userid"
    names, so the detail's merchant button opens the merchant it shows."""
    return f"杭州{goods[i % len(goods)]}公司{i}"


supply_types = [{"id": str(k + 1), "categoryname": n} for k, n in enumerate(["茶叶", "纺织", "工艺品"])]
supplies, askbuys = [], []
for i in range(1, 26):  # 25 supplies
    supplies.append({"id": i, "phone": f"1380000{i:04d}", "merchantname": merchant_title(i % 6 + 1),
                     "title": f"供应{goods[i % len(goods)]}{i}号", "pirce": f"{i * 10}元",
                     "modifytime": base_time + i * 600, "headline": ("1" if i == 10 else 1) if i % 5 == 0 else 0,
                     "mheadline": "1" if i % 7 == 0 else 0, "showpic": [{"img": f"{IMG}/p600x400.png"}],
                     "userid": str(i % 6 + 1), "categoryid": i % 3 + 1, "provinceid": provinces[i % 2],
                     "mid": str(i % 6 + 1), "address": f"{cities[i % 5]}市中山路{i}号", "infointro": html(i)})
# Records the cells and the detail must show right: pictures missing, empty, three of them, or a first
# one without an address; a time of 0; 29 December 2014 at 15:00 in UTC+8 (its week-based year is
# already 2015); both badges at once.
dec29 = 1419836400
supplies[1].pop("showpic")                                   # id 2: no "showpic"
supplies[2]["showpic"] = []                                  # id 3: an empty one
supplies[3]["showpic"] = [{"img": f"{IMG}/p600x400.png"}, {"img": f"{IMG}/p600x300.png"},
                          {"img": f"{IMG}/p200x100.png"}]    # id 4: three pictures
supplies[5]["showpic"] = [{"img": ""}, {"img": f"{IMG}/p600x400.png"}]  # id 6: the first without an address
supplies[7]["modifytime"] = 0                                # id 8
supplies[8]["modifytime"] = dec29                            # id 9
supplies[13]["headline"] = 1                                 # id 14: "mheadline" too
for i in range(1, 21):  # 20 purchase requests
    askbuys.append({"id": i, "phone": f"1390000{i:04d}", "merchantname": merchant_title(i % 4 + 1),
                    "title": f"求购{goods[i % len(goods)]}{i}批", "pirce": f"{i * 8}元", "number": f"{i * 5}件",
                    "modifytime": base_time + i * 900, "headline": 1 if i % 4 == 0 else 0, "mheadline": 0,
                    "userid": str(i % 4 + 1), "categoryid": i % 3 + 1, "provinceid": provinces[i % 2],
                    "mid": str(i % 4 + 1), "address": f"{cities[i % 5]}市解放路{i}号", "infointro": html(i)})

askbuys[1]["modifytime"] = dec29   # id 2
askbuys[2]["modifytime"] = 0       # id 3
askbuys[3]["mheadline"] = 1        # id 4: "headline" too
askbuys[4]["mheadline"] = 1        # id 5: only "mheadline"

# The merchants stand at the map relay's places (longitude 120.15 + 0.005 i, latitude 30.27 + 0.003 i), whose
# streets, routes and transit city the relay and its tiles model in spherical map units. A merchant's "x" and
# "y" are the map's own coordinates of that place: the map reads map units back through its own projection
# (the bands below), which puts the same place at another latitude.
TO_DEGREES = [(3481989.83, [-1.981981304930552e-08, 8.983055099779535e-06, 0.03278182852591, 40.31678527705744,
                            0.65659298677277, -4.44255534477492, 0.85341911805263, 0.12923347998204,
                            -0.04625736007561, 4482777.06]),
              (1678043.12, [3.09191371068437e-09, 8.983055096812155e-06, 6.995724062e-05, 23.10934304144901,
                            -0.00023663490511, -0.6321817810242, -0.00663494467273, 0.03430082397953,
                            -0.00466043876332, 2555164.4])]


def map_coordinate(lon, lat):
    x = int(lon * math.pi / 180 * 6378137.0)
    y = int(math.log(math.tan(math.pi / 4 + lat * math.pi / 360)) * 6378137.0)
    c = next(c for threshold, c in TO_DEGREES if abs(y) > threshold)
    t = abs(y) / c[9]
    return c[0] + c[1] * abs(x), sum(c[2 + k] * t ** k for k in range(7))


merchant_types = [{"id": str(k + 1), "categoryname": n} for k, n in enumerate(["批发", "零售", "制造"])]
merchants = []
for i in range(1, 15):  # 14 merchants in Hangzhou
    merchants.append({"id": i, "title": merchant_title(i), "intro": html(i),
                      "logo": f"{IMG}/p200x100.png", "headline": 1 if i <= 2 else 0, "phone": f"0571-8800{i:04d}",
                      "username": f"商家{i}", "x": round(map_coordinate(120.15 + i * 0.005, 30.27 + i * 0.003)[0], 6),
                      "y": round(map_coordinate(120.15 + i * 0.005, 30.27 + i * 0.003)[1], 6),
                      "provincename": "浙江", "address": f"杭州市西湖区文三路{i}号", "url": f"http://example.invalid/m{i}",
                      "categoryid": i % 3 + 1, "provinceid": 33})

messages = []
for i in range(1, 13):
    messages.append({"id": i, "title": f"当前通知{i}", "memo": f"通知内容{i}", "createtime": base_time + i * 60,
                     "type": 0, "intro": html(i)})
for i in range(13, 22):  # exactly 9 past messages
    m = {"id": i, "title": f"历史通知{i}", "createtime": base_time - i * 60, "type": 1, "intro": html(i)}
    if i % 2:
        m["memo"] = f"历史内容{i}"
    messages.append(m)

tenant = {
    "tenantid": 1001,
    "init": {"forceupdate": "false", "server": "", "sinakey": "demo_sina", "sinasecert": "demo_secret",
             "sinacallback": "{SINA}/oauth2/default.html", "tentkey": "demo_tent", "tentsecert": "demo_tsecret",
             "tentcallback": "{BASE}/tencent/callback", "weixinid": "wxdemo", "applogo": f"{IMG}/p200x100.png",
             "informationstyle": 0, "supplystyle": 0, "askbuystyle": 0, "merchantstyle": 0},
    "infotypes": info_types, "advs": [{"showpic": f"{IMG}/p600x300.png", "infomationid": str(i), "title": f"头条{i}"}
                                      for i in range(1, 4)],
    "informations": informations, "supplyTypes": supply_types, "supplies": supplies,
    "askbuyTypes": supply_types, "askbuys": askbuys, "merchantTypes": merchant_types, "merchants": merchants,
    "messages": messages,
    "store": {"resultCount": 1, "results": [{"version": "1.0", "releaseNotes": "修复问题",
                                             "trackViewUrl": "http://store.invalid/app/id100000001"}]},
    "mores": ('<html><body><ul>'
              '<li><a href="zepprotocol://||||infotype:1||||title:%E5%85%B3%E4%BA%8E%E6%88%91%E4%BB%AC||||infoid:1">关于我们</a></li>'
              '<li><a href="zepprotocol://||||infotype:10||||title:%E8%81%94%E7%B3%BB%E6%88%91%E4%BB%AC||||infoid:2">联系我们</a></li>'
              '<li><a href="zepprotocol://||||infotype:9||||title:%E7%89%88%E6%9C%AC||||infoid:0">版本检查</a></li>'
              '<li><a href="zepprotocol://||||infotype:1||||title:%E5%85%B3%E4%BA%8E:%E6%88%91%E4%BB%AC||||infoid:1">关于:我们</a></li>'
              '<li><a href="zepprotocol://||||infotype:10||||title:%E8%81%94%E7%B3%BB">联系</a></li>'
              '<li><a href="http://example.invalid/">网站</a></li><li><a href="mailto:demo@example.invalid">邮件</a></li>'
              '</ul><iframe src="{BASE}/images/p200x100.png" width="200" height="100"></iframe></body></html>'),
    "moreDetails": {"showpic": f"{IMG}/p600x300.png", "infointro": html(0), "intro": "<p>联系我们：0571-88000000</p>"},
}
with open("tenant.json", "w", encoding="utf-8") as f:
    json.dump(tenant, f, ensure_ascii=False, indent=1)
