// The photo viewer's models: a photo (address, caption, picture once loaded, size, failure) and a
// source of photos by index. The viewer keeps its own pair (ZOQuickPhoto, ZOQuickPhotoSource); the
// app's screens use MyPhoto and MyPhotoSource, which behave alike. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/URL.h"
#include "platform/ui/graphics/Image.h"

// The interface through which a photo is read and updated, leaving storage to the subclass. An
// address and a picture are each optional: a photo may start with only a URL and receive its
// picture through `setImage`, or hold a picture and no URL at all, so callers check both for null.
class ZOPhoto : public ns::Object {
  public:
    virtual ns::Ref<ns::URL> URL() const = 0;
    virtual std::optional<std::string> caption() const = 0;
    virtual ns::Ref<ui::Image> image() const = 0;
    virtual void setImage(const ns::Ref<ui::Image>& image) = 0;
    virtual cg::Size size() const = 0;
    virtual void setSize(cg::Size size) = 0;
    virtual bool didFail() const = 0;
    virtual void setFailed(bool failed) = 0;
};

// Valid indexes run from 0 to `numberOfPhotos() - 1`.
class ZOPhotoSource : public ns::Object {
  public:
    virtual int numberOfPhotos() const = 0;
    /// Nil for an index outside the source.
    virtual ns::Ref<ZOPhoto> photoAtIndex(int index) const = 0;
};

// Plain storage: each setter changes its own field and no other. Setting a picture neither clears
// the failure flag nor updates the size, so whoever loads the picture sets those too.
class ZOQuickPhoto : public ZOPhoto {
  public:
    /// The name becomes the caption.
    ZOQuickPhoto(ns::Ref<ns::URL> url, std::optional<std::string> name, ns::Ref<ui::Image> image)
        : URL_(std::move(url)), caption_(std::move(name)), image_(std::move(image)) {}
    static ns::Ref<ZOQuickPhoto> withImageURL(const ns::Ref<ns::URL>& url,
                                              const std::optional<std::string>& name = std::nullopt) {
        return std::make_shared<ZOQuickPhoto>(url, name, nullptr);
    }
    // The URL is null and there is no caption, so such a photo has nothing to download from.
    static ns::Ref<ZOQuickPhoto> withImage(const ns::Ref<ui::Image>& image) {
        return std::make_shared<ZOQuickPhoto>(nullptr, std::nullopt, image);
    }

    ns::Ref<ns::URL> URL() const override { return URL_; }
    std::optional<std::string> caption() const override { return caption_; }
    ns::Ref<ui::Image> image() const override { return image_; }
    void setImage(const ns::Ref<ui::Image>& image) override { image_ = image; }
    cg::Size size() const override { return size_; }
    void setSize(cg::Size size) override { size_ = size; }
    bool didFail() const override { return failed_; }
    void setFailed(bool failed) override { failed_ = failed; }
    std::string className() const override { return "ZOQuickPhoto"; }

  private:
    ns::Ref<ns::URL> URL_;
    std::optional<std::string> caption_;
    ns::Ref<ui::Image> image_;
    // Not taken from the picture, even when one is passed to the constructor; it keeps its initial
    // value until `setSize`.
    cg::Size size_{};
    bool failed_ = false;
};

class ZOQuickPhotoSource : public ZOPhotoSource {
  public:
    // The list is taken over but the photo objects are shared, so a picture set on one is seen by
    // everybody holding that photo.
    explicit ZOQuickPhotoSource(std::vector<ns::Ref<ZOPhoto>> photos) : photos_(std::move(photos)) {}
    static ns::Ref<ZOQuickPhotoSource> withPhotos(std::vector<ns::Ref<ZOPhoto>> photos) {
        return std::make_shared<ZOQuickPhotoSource>(std::move(photos));
    }
    const std::vector<ns::Ref<ZOPhoto>>& photos() const { return photos_; }
    int numberOfPhotos() const override { return int(photos_.size()); }
    // With three photos, 0 to 2 return an entry, while -1 and 3 return nil. The sign is tested
    // before the cast, which would turn -1 into a huge index.
    ns::Ref<ZOPhoto> photoAtIndex(int index) const override {
        return index >= 0 && index < numberOfPhotos() ? photos_[std::size_t(index)] : nullptr;
    }
    std::string className() const override { return "ZOQuickPhotoSource"; }

  private:
    // Fixed after construction: no method adds or removes photos, so the count and the indexes
    // stay valid for the source's lifetime.
    std::vector<ns::Ref<ZOPhoto>> photos_;
};

/// The app's photo: what the supply and purchase-request screens hand the viewer.
class MyPhoto final : public ZOQuickPhoto {
  public:
    using ZOQuickPhoto::ZOQuickPhoto;
    // Hides the base class's function of the same name, so that the object made is a MyPhoto and
    // reports that class name.
    static ns::Ref<MyPhoto> withImageURL(const ns::Ref<ns::URL>& url,
                                         const std::optional<std::string>& name = std::nullopt) {
        return std::make_shared<MyPhoto>(url, name, nullptr);
    }
    std::string className() const override { return "MyPhoto"; }
};

class MyPhotoSource final : public ZOQuickPhotoSource {
  public:
    using ZOQuickPhotoSource::ZOQuickPhotoSource;
    // Takes any ZOPhoto, so the list is not limited to MyPhoto objects.
    static ns::Ref<MyPhotoSource> withPhotos(std::vector<ns::Ref<ZOPhoto>> photos) {
        return std::make_shared<MyPhotoSource>(std::move(photos));
    }
    std::string className() const override { return "MyPhotoSource"; }
};
