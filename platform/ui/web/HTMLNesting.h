// Bounds the element nesting of an HTML text before it is parsed: start tags that would open an
// element deeper than the cap are dropped (their text content stays), so that the parser and the
// layout, which recurse over the tree, never meet a hostile depth. Pure function; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

/// The deepest nesting of elements a page keeps.
inline constexpr std::size_t kMaxHTMLNesting = 200;
/// The deepest nesting of tables: laying a table out lays its cells out several times over, so the
/// work grows exponentially with table depth.
inline constexpr std::size_t kMaxTableNesting = 4;

/// The text with every start tag beyond `maxDepth` open elements (or `maxTables` open tables)
/// removed. Implicitly closed elements (paragraphs, list items, table cells and rows) are counted as
/// the parser closes them, so ordinary pages come back unchanged.
std::string capNesting(std::string_view html, std::size_t maxDepth = kMaxHTMLNesting,
                       std::size_t maxTables = kMaxTableNesting);

/// The text without the page's own styles (<style> elements and style attributes), for a page whose
/// styles nest tables deeper than the layout can afford.
std::string withoutAuthorStyles(std::string_view html);

}  // namespace ui
