/*
 * Connects a view to the shared image manager through an adapter that receives the manager's
 * answers and puts the pictures on the view. A load cancels the adapter's earlier requests, shows
 * the placeholder, then asks the manager; partial and final pictures come back through the
 * delegate methods. The user info travels with the request and tells on return whether a button's
 * image or its background is meant. The adapter refers to its view weakly and adds a strong
 * reference for the time a request is pending.
 */
#include "images/WebCache.h"

#include "platform/ns/Coercion.h"
#include "platform/ns/String.h"

namespace {

enum class Kind { ImageView, Button, Annotation };

constexpr unsigned kButtonStates[] = {ui::ControlStateNormal, ui::ControlStateSelected, ui::ControlStateHighlighted};

// Missing user info, or a type that is not this string, means the foreground image.
bool isBackground(const ns::Ref<ns::Dictionary>& userInfo) {
    return userInfo && ns::stringValue((*userInfo)["type"]) == std::optional<std::string>("background");
}

// The casts are unchecked: the kind must match the view's real class, which the typed functions at
// the end ensure by passing both together.
void showImage(ui::View& view, Kind kind, const ns::Ref<ui::Image>& image, bool background) {
    switch (kind) {
        case Kind::ImageView:
            static_cast<ui::ImageView&>(view).setImage(image);
            break;
        case Kind::Annotation:
            static_cast<ui::AnnotationView&>(view).setImage(image);
            break;
        case Kind::Button:
            for (unsigned state : kButtonStates) {
                auto& button = static_cast<ui::Button&>(view);
                if (background)
                    button.setBackgroundImage(image, state);
                else
                    button.setImage(image, state);
            }
            break;
    }
}

class WebImageViewAdapter;

// What the view's slot holds: its adapter, not kept. The manager keeps an adapter while it holds a request of
// it and the adapter keeps its view meanwhile; a view that kept its adapter would close a loop that nothing
// opens when the manager goes with the request pending.
struct AdapterSlot final : ns::Object {
    std::weak_ptr<WebImageViewAdapter> adapter;
};

// The view's delegate towards the manager, matched by identity.
class WebImageViewAdapter final : public ns::Object, public ZWWebImageManagerDelegate {
  public:
    // The slot outlives its adapter: when the adapter has gone, a new one is put in the same slot.
    // The slot's reference is weak, so the caller must hold the result while using it.
    static ns::Ref<WebImageViewAdapter> of(ui::View& view, Kind kind) {
        auto slot = ns::asRef<AdapterSlot>(view.associatedObject(kWebImageAdapterKey));
        if (slot) {
            if (auto existing = slot->adapter.lock()) return existing;
        } else {
            slot = std::make_shared<AdapterSlot>();
            view.setAssociatedObject(kWebImageAdapterKey, slot);
        }
        auto adapter = std::make_shared<WebImageViewAdapter>();
        adapter->view_ = ns::refOf(&view);
        adapter->kind_ = kind;
        slot->adapter = adapter;
        return adapter;
    }

    void load(const WebImageURL& url, const ns::Ref<ui::Image>& placeholder, unsigned options,
              const ns::Ref<ns::Dictionary>& userInfo, WebImageSuccess success, WebImageFailure failure) {
        auto manager = ZWWebImageManager::sharedManager();
        // Comes before the placeholder, so that an answer for the previous address cannot replace
        // it. A button has one adapter for both pictures, so loading its background also cancels a
        // pending foreground load, and the reverse.
        manager->cancelForDelegate(this);
        auto view = view_.lock();
        if (!view) return;
        showImage(*view, kind_, placeholder, isBackground(userInfo));
        // With no usable address the placeholder stays, and neither the success nor the failure
        // callback is called.
        if (!url.resolve()) {
            settle();
            return;
        }
        // Taken before the request starts, so that the view lasts as long as the request does.
        held_ = view;
        manager->downloadWithURL(url, std::static_pointer_cast<WebImageViewAdapter>(self()), options, userInfo,
                                 std::move(success), std::move(failure));
        // Lets go at once if the call left no request pending; otherwise the hold lasts until an
        // answer or a cancel.
        settle();
    }

    void cancel() {
        ZWWebImageManager::sharedManager()->cancelForDelegate(this);
        settle();
    }

    void didProgressWithPartialImageForURLUserInfo(ZWWebImageManager&, const ns::Ref<ui::Image>& image,
                                                   const ns::Ref<ns::URL>&,
                                                   const ns::Ref<ns::Dictionary>& userInfo) override {
        // The request goes on after a partial picture, so the hold on the view is kept.
        if (auto view = view_.lock()) showImage(*view, kind_, image, isBackground(userInfo));
    }
    void didFinishWithImageForURLUserInfo(ZWWebImageManager&, const ns::Ref<ui::Image>& image, const ns::Ref<ns::URL>&,
                                          const ns::Ref<ns::Dictionary>& userInfo) override {
        if (auto view = view_.lock()) showImage(*view, kind_, image, isBackground(userInfo));
        settle();
    }
    // The view keeps what it last showed, the placeholder or a partial picture.
    void didFailWithErrorForURLUserInfo(ZWWebImageManager&, const ns::Ref<ns::Error>&, const ns::Ref<ns::URL>&,
                                        const ns::Ref<ns::Dictionary>&) override {
        settle();
    }

  private:
    // Lets go of the view once the manager holds no request of ours.
    void settle() {
        // Asks the manager instead of clearing outright, since another request of this adapter may
        // still be pending. Clearing may drop the last reference to the view, so later code must
        // reach it through view_ and check for nil.
        if (!ZWWebImageManager::sharedManager()->hasPendingRequestsForDelegate(this)) held_ = nullptr;
    }

    ns::Weak<ui::View> view_;
    ns::Ref<ui::View> held_;
    Kind kind_ = Kind::ImageView;
};

// The key and value must stay the same as those isBackground compares.
ns::Ref<ns::Dictionary> backgroundInfo() {
    return ns::Dictionary::withStringPairs({{"type", ns::String::make("background")}});
}

}  // namespace

void setImageWithURL(ui::ImageView& view, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder,
                     unsigned options, WebImageSuccess success, WebImageFailure failure) {
    WebImageViewAdapter::of(view, Kind::ImageView)
        ->load(url, placeholder, options, nullptr, std::move(success), std::move(failure));
}

// Works on a view that never loaded anything too: a new adapter is made, finds nothing to cancel
// and goes away at the end of the statement.
void cancelCurrentImageLoad(ui::ImageView& view) { WebImageViewAdapter::of(view, Kind::ImageView)->cancel(); }

void setImageWithURL(ui::Button& button, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder,
                     unsigned options, WebImageSuccess success, WebImageFailure failure) {
    WebImageViewAdapter::of(button, Kind::Button)
        ->load(url, placeholder, options, nullptr, std::move(success), std::move(failure));
}

void setBackgroundImageWithURL(ui::Button& button, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder,
                               unsigned options, WebImageSuccess success, WebImageFailure failure) {
    WebImageViewAdapter::of(button, Kind::Button)
        ->load(url, placeholder, options, backgroundInfo(), std::move(success), std::move(failure));
}

void cancelCurrentImageLoad(ui::Button& button) { WebImageViewAdapter::of(button, Kind::Button)->cancel(); }

void setImageWithURL(ui::AnnotationView& view, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder,
                     unsigned options, WebImageSuccess success, WebImageFailure failure) {
    WebImageViewAdapter::of(view, Kind::Annotation)
        ->load(url, placeholder, options, nullptr, std::move(success), std::move(failure));
}

void cancelCurrentImageLoad(ui::AnnotationView& view) { WebImageViewAdapter::of(view, Kind::Annotation)->cancel(); }
