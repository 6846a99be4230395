// Runs a block in a layer transaction with implicit actions off, so model changes take effect at once.
#pragma once
#include <functional>

#include "platform/ui/Transaction.h"

inline void quietly(const std::function<void()>& fn) {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    fn();
    ui::Transaction::commit();
}
