// Typing into a page: a tapped text or password input gets a text field over it that takes keys
// (Chinese as well), Backspace and a caret; what is typed is the input's value, which the form sends
// when its button is tapped or the return key is pressed. Other taps and a new page end the typing.
#include <gtest/gtest.h>

#include <set>

#include "fakes/kit/FakeServer.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "tests/ui/web/WebFixture.h"

namespace {

using webtest::Page;

fakes::Response html(const std::string& body) {
    fakes::Response r = fakes::Response::text(body);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

class WebInputTyping : public ::testing::Test {
  protected:
    void SetUp() override {
        server.get("/login.html", [](const fakes::RecordedRequest&) {
            return html(
                "<body style='margin:8px;font-size:14px'><p>帐号<br><input name='user' style='width:200px' "
                "placeholder='演示帐号'></p><p>密码<br><input type='password' name='pw' style='width:200px' "
                "value='old'></p><p>只读<br><input name='fixed' readonly value='r'></p>"
                "<form action='/submit' method='post' style='margin:0'><input type='hidden' name='lang' value='zh'>"
                "<p><input name='q' style='width:200px'></p><p><input type='submit' value='登录'></p></form>"
                "<p>说明文字</p></body>");
        });
        server.post("/submit", [](const fakes::RecordedRequest& r) { return html("<p>posted " + r.body + "</p>"); });
        server.start();
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        window->addSubview(page.view);
        page.view->loadRequest(ns::URLRequest::requestWithURL(ns::URL::withString(server.url("/login.html"))));
        ASSERT_TRUE(page.waitForEnd(0));
    }
    void TearDown() override {
        page.view->removeFromSuperview();
        window.reset();
        ui::Window::resetForTesting();
        ui::Keyboard::resetForTesting();
    }
    // A page point inside the named input (or the one showing the text, for a button), found by
    // what a tap there hits.
    cg::Point pointOf(const std::string& name) {
        for (double y = 0; y < 400; y += 2)
            for (double x = 0; x < 300; x += 20)
                if (auto hit = page.view->page()->textInputAtPoint(x, y))
                    if (std::string(hit->element->get_attr("name", "")) == name) return {x + 4, y + 4};
        ADD_FAILURE() << "no input named " << name;
        return {0, 0};
    }

    fakes::FakeServer server;
    Page page;
    ns::Ref<ui::Window> window;
};

TEST_F(WebInputTyping, ATappedInputTakesKeysAndItsValueIsWhatWasTyped) {
    ASSERT_EQ(page.view->editingField(), nullptr);
    page.view->tapAtPagePoint(pointOf("user"));
    ui::TextField* field = page.view->editingField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_FALSE(field->isSecureTextEntry());
    EXPECT_EQ(field->placeholder().value_or(""), "演示帐号");
    EXPECT_TRUE(field->caret().isLit());
    // Over the input, within the page's view.
    cg::Rect box = field->superview()->convertRectToView(field->frame(), page.view.get());
    EXPECT_GT(box.size.width, 150);
    EXPECT_LT(box.size.height, 40);

    EXPECT_TRUE(ui::Keyboard::typeText("张三x"));
    EXPECT_TRUE(ui::Keyboard::deleteBackward());
    EXPECT_EQ(page.view->fieldValue("user").value_or(""), "张三");

    // The password: its field shows bullets and starts from the value the page gave it. The caret
    // stands where the tap fell among the bullets; End takes it after the value.
    page.view->tapAtPagePoint(pointOf("pw"));
    field = page.view->editingField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->text(), "old");
    ui::Keyboard::moveCaret(ui::CaretMove::LineEnd);
    ui::Keyboard::deleteBackward();
    ui::Keyboard::typeText("密");
    EXPECT_EQ(page.view->fieldValue("pw").value_or(""), "ol密");
    EXPECT_EQ(page.view->fieldValue("user").value_or(""), "张三");

    // A tap on the page's text ends the typing; the values stay.
    page.view->tapAtPagePoint(cg::Point{20, page.view->pageHeight() - 20});
    EXPECT_EQ(page.view->editingField(), nullptr);
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(page.view->fieldValue("pw").value_or(""), "ol密");
}

// A tap inside what was typed puts the caret there, whether it opens the field (a tap on the page) or
// lands on the field laid over the input; typing goes in at it and is the input's value.
TEST_F(WebInputTyping, ATapInTheTypedTextPlacesTheCaretThere) {
    page.view->tapAtPagePoint(pointOf("user"));
    ui::TextField* field = page.view->editingField();
    ASSERT_NE(field, nullptr);
    ui::Keyboard::typeText("张三李四");
    // The boundary after 张三, in the field, then on the screen.
    double textLeft = field->textRectForBounds(field->bounds()).origin.x;
    double boundary = textLeft + ui::sizeWithFont("张三", field->font()).width;
    cg::Point inField{boundary + 1, field->bounds().size.height / 2};
    ui::SyntheticInput::tap(field->convertPointToView(inField, nullptr));
    EXPECT_EQ(field->selectedRange().location, 2u);
    ui::Keyboard::typeText("x");
    EXPECT_EQ(page.view->fieldValue("user").value_or(""), "张三x李四");

    // Typing ended and begun again by a tap on the page at the same place.
    page.view->tapAtPagePoint(cg::Point{20, page.view->pageHeight() - 20});
    ASSERT_EQ(page.view->editingField(), nullptr);
    cg::Point user = pointOf("user");
    auto input = page.view->page()->textInputAtPoint(user.x, user.y);
    ASSERT_TRUE(input);
    // The page is shown at its own scale here: the field's points are the page's.
    cg::Rect box = page.view->page()->textInputBox(input->element).value_or(cg::Rect{});
    ASSERT_EQ(box.size.width, field->frame().size.width);
    page.view->tapAtPagePoint({box.origin.x + inField.x, box.origin.y + inField.y});
    field = page.view->editingField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedRange().location, 2u);
}

TEST_F(WebInputTyping, OnlyInputsThatTakeTextOpenAField) {
    // Down the left of the page: the text inputs open a field; the read-only one and the button do not.
    std::set<std::string> found;
    for (double y = 0; y < 400; y += 2) {
        if (auto hit = page.view->page()->textInputAtPoint(20, y)) found.insert(hit->element->get_attr("name", ""));
    }
    EXPECT_EQ(found, (std::set<std::string>{"user", "pw", "q"}));
}

TEST_F(WebInputTyping, TheFormSendsWhatWasTypedByItsButtonOrTheReturnKey) {
    struct Case {
        const char* how;
        bool byReturn;
    } cases[] = {{"button", false}, {"return key", true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.how);
        page.view->tapAtPagePoint(pointOf("q"));
        ASSERT_NE(page.view->editingField(), nullptr);
        ui::Keyboard::typeText("钢材 a&b");
        std::size_t before = page.delegate->events.size();
        if (c.byReturn) {
            ui::Keyboard::pressReturn();
        } else {
            // The button sits on the line below the input.
            bool sent = false;
            cg::Point at = pointOf("q");
            for (double y = at.y + 10; y < at.y + 60 && !sent; y += 2) {
                page.view->tapAtPagePoint(cg::Point{12, y});
                sent = page.delegate->asked.size() > 0 &&
                       page.delegate->asked.back().type == ui::WebViewNavigationType::FormSubmitted;
            }
            ASSERT_TRUE(sent);
        }
        ASSERT_TRUE(page.waitForEnd(before));
        EXPECT_EQ(page.view->editingField(), nullptr);
        EXPECT_EQ(server.requests().back().params.at("q"), "钢材 a&b");
        EXPECT_EQ(server.requests().back().params.at("lang"), "zh");
        before = page.delegate->events.size();
        page.view->goBack();
        ASSERT_TRUE(page.waitForEnd(before));
        page.delegate->asked.clear();
    }
}

}  // namespace
