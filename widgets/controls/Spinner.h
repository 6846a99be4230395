// A modal pick list: darkens the screen (a 320 x 480 overlay in the view it was given) and shows a
// framed, scrolling column of up to five visible text rows; a tap on a row closes the list and
// reports the row's text and index to the delegate. Main thread only.
#pragma once
#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class sendTitleDelegate {
  public:
    virtual ~sendTitleDelegate() = default;
    virtual void sendTitle(const std::string& title, long tag) = 0;
};

class Spinner : public ui::View {
  public:
    std::string className() const override { return "Spinner"; }
    /// Takes a shown overlay off the screen with the list.
    ~Spinner() override;
    /// `initWithFrame:data:view:`: the frame at least 50 points wide; nil data is an empty list.
    static ns::Ref<Spinner> make(const cg::Rect& frame, const ns::Ref<ns::Array>& data, const ns::Ref<ui::View>& view);

    /// Shows the overlay in the given view; nothing without rows, without a view or while shown.
    void showList();
    /// A row's tap: keeps its text as the title, closes the list, then tells the delegate.
    void btnItemClicked(ui::Button& sender);
    /// Closes the list without reporting; nothing when it is not shown.
    void removeView();

    const ns::Ref<ns::Array>& pData() const { return pData_; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(const std::optional<std::string>& t) { title_ = t; }
    sendTitleDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(const ns::Weak<sendTitleDelegate>& d) { delegate_ = d; }
    /// The overlay while shown, else nil.
    ui::View* overlay() const { return view_.get(); }

  private:
    ns::Ref<ns::Array> pData_;
    std::optional<std::string> title_;
    ns::Ref<ui::View> supView_;
    ns::Ref<ui::View> view_;
    ns::Weak<sendTitleDelegate> delegate_;
};
