/*
 * Swaps the search bars' way of giving up the keyboard for one pass over a bar's direct subviews,
 * which reports success whatever the text fields answer.
 */
#include "widgets/controls/SearchBarAlwaysEnableCancelButton.h"

#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"

void installSearchBarAlwaysEnableCancelButton() {
    ui::SearchBar::setResignFirstResponderHook(searchBarResignFirstResponderKeepingCancel);
}

bool searchBarResignFirstResponderKeepingCancel(ui::SearchBar& bar) {
    // A copy: resigning may change the subviews.
    const auto subviews = bar.subviews();
    for (const auto& view : subviews) {
        // The two tests are independent: a view that passes both is enabled first and then
        // resigns.
        if (auto* control = ns::as<ui::Control>(view)) control->setEnabled(true);
        if (auto* field = ns::as<ui::TextField>(view)) field->resignFirstResponder();
    }
    return true;
}
