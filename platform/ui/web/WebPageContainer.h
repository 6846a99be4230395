// What the layout engine asks of its host while it parses, lays out and draws one page: fonts and
// text measured and drawn with cg's pinned font, backgrounds, borders, list markers and pictures
// drawn into a cg::Context, addresses resolved against the page's base, text split into words (every
// CJK character and kana its own word, closing punctuation kept with the character before it), and
// text and password inputs made as elements of our own. Used by WebPage only; the thread that lays
// out or draws the page calls it (one at a time).
#pragma once

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Text.h"
#include "platform/ns/URL.h"

namespace ui {

/// Pictures of a page by absolute address; nil for one that failed to load or decode.
using WebImageMap = std::map<std::string, ns::Ref<cg::Image>>;

class WebPageContainer final : public litehtml::document_container {
  public:
    WebPageContainer(ns::Ref<ns::URL> baseURL, std::shared_ptr<const WebImageMap> images);
    ~WebPageContainer();

    void setViewport(int width, int height) {
        viewportWidth_ = width;
        viewportHeight_ = height;
    }
    void setImages(std::shared_ptr<const WebImageMap> images) { images_ = std::move(images); }
    /// The absolute address of `src` against the page (or `base` when given); nullopt when unusable.
    std::optional<std::string> resolve(const std::string& src, const std::string& base = {}) const;
    const ns::Ref<ns::URL>& baseURL() const { return baseURL_; }
    /// Pictures the page asked for, in the order first asked.
    const std::vector<std::string>& requestedImages() const { return requested_; }
    const std::string& caption() const { return caption_; }
    /// The address of the last anchor the engine reported clicked; cleared by taking it.
    std::optional<std::string> takeClickedAnchor();
    /// The input being typed into: it draws its box but not its value, which the text field over it
    /// shows. Null when none.
    void setEditingElement(const litehtml::element* el) { editing_ = el; }
    const litehtml::element* editingElement() const { return editing_; }
    /// The face and size of a font handle the engine holds (nil for none).
    ns::Ref<cg::Font> fontOfHandle(litehtml::uint_ptr handle) const {
        auto* f = font(handle);
        return f ? f->font : nullptr;
    }
    /// The context the page draws into during one draw (clips are set on it); null between draws.
    void setDrawingContext(cg::Context* ctx);

    // Drawing helpers, also used by our own input elements.
    void fillRect(cg::Context& ctx, const litehtml::position& pos, const litehtml::web_color& color) const;
    void drawString(cg::Context& ctx, const std::string& text, litehtml::uint_ptr font,
                    const litehtml::web_color& color, int x, int y) const;

    // litehtml::document_container
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

  private:
    struct FontEntry {
        ns::Ref<cg::Font> font;
        unsigned decoration = 0;
        int ascent = 0, descent = 0, height = 0;
    };
    const FontEntry* font(litehtml::uint_ptr handle) const;
    ns::Ref<cg::Image> image(const std::string& src, const std::string& base) const;
    void drawImage(cg::Context& ctx, const ns::Ref<cg::Image>& image, double x, double y, double w, double h) const;

    ns::Ref<ns::URL> baseURL_;
    std::shared_ptr<const WebImageMap> images_;
    std::vector<std::unique_ptr<FontEntry>> fonts_;
    const litehtml::element* editing_ = nullptr;
    std::unordered_map<std::string, int> widths_;  // measured words by font handle and text
    std::vector<std::string> requested_;
    std::string caption_;
    std::optional<std::string> clickedAnchor_;
    int viewportWidth_ = 320, viewportHeight_ = 480;
    cg::Context* drawContext_ = nullptr;
    int clipDepth_ = 0;
};

/// The context a page draws into travels through the engine as this handle.
inline cg::Context* contextOf(litehtml::uint_ptr hdc) { return reinterpret_cast<cg::Context*>(hdc); }

/// ASCII lower case of a tag, attribute, scheme or MIME type (nil gives "").
std::string lowered(std::string_view s);
inline std::string lowered(const char* s) { return lowered(std::string_view(s ? s : "")); }

}  // namespace ui
