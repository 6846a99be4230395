// Any bytes as a pasteboard file that a peer app left in the sandbox, for the general and a named
// pasteboard: every reading convenience, then a write, must cope with what it finds (a damaged file
// is set aside and what can be read of it kept), never crash. The app home is a fresh temporary
// folder, as in the tests.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzHome.h"
#include "platform/ui/Pasteboard.h"

namespace {

namespace fs = std::filesystem;

void readAll(ui::Pasteboard& board) {
    (void)board.isPersistent();
    (void)board.changeCount();
    (void)board.numberOfItems();
    for (const auto& type : board.pasteboardTypes()) (void)board.valueForPasteboardType(type);
    (void)board.containsPasteboardTypes({ui::kPasteboardTypeUTF8PlainText, "public.text"});
    (void)board.dataForPasteboardType(ui::kPasteboardTypeUTF8PlainText);
    (void)board.string();
    (void)board.strings();
    (void)board.image();
    (void)board.items();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ec;
    fs::remove_all(ui::Pasteboard::storeDirectory(), ec);
    fs::create_directories(ui::Pasteboard::storeDirectory(), ec);
    for (const char* name : {ui::kGeneralPasteboardName, "peer.data"}) {
        std::ofstream(ui::Pasteboard::pathForName(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        auto board = ui::Pasteboard::pasteboardWithName(name, false);
        if (!board) std::abort();  // the file is there: the pasteboard is found, damaged or not
        readAll(*board);
        board->addItems(board->items());
        board->setPersistent(!board->isPersistent());
        readAll(*board);
    }
    return 0;
}
