// Owning wrappers of the engine's pen, brush and font records. Each holds a handle and whether it owns it;
// the destructor deletes an owned handle. Used on the engine's drawing thread.
#pragma once

#include <cstdint>

#include "engine/platform/draw/VGraphics.h"

namespace zazengine {

/// What the three wrappers share: ownership, Attach/Detach of foreign handles, DeleteObject.
template <class Record, int (*Delete)(Record*)>
class CVGdiHandle {
  public:
    CVGdiHandle() = default;
    virtual ~CVGdiHandle() { DeleteObject(); }
    CVGdiHandle(const CVGdiHandle&) = delete;
    CVGdiHandle& operator=(const CVGdiHandle&) = delete;

    Record* GetHandle() const { return m_handle; }
    /// Wraps a foreign handle without owning it; 0 for null or while holding one.
    int Attach(Record* handle) {
        if (!handle || m_handle) return 0;
        m_handle = handle;
        m_owns = false;
        return 1;
    }
    /// Gives back a handle that is not owned; null when none is held or it is owned.
    Record* Detach() {
        if (!m_handle || m_owns) return nullptr;
        Record* h = m_handle;
        m_handle = nullptr;
        m_owns = true;
        return h;
    }
    /// Deletes an owned handle (a record still selected somewhere lives on in that context).
    int DeleteObject() {
        if (!m_handle) return 0;
        int r = m_owns ? Delete(m_handle) : 0;
        m_handle = nullptr;
        m_owns = true;
        return r;
    }

  protected:
    int adopt(Record* handle) {
        if (!handle) return 0;
        m_handle = handle;
        m_owns = true;
        return 1;
    }

    Record* m_handle = nullptr;
    bool m_owns = true;
};

class CVPen : public CVGdiHandle<tagVPen, DeletePen> {
  public:
    /// Style 0 solid, 2 dotted, 5 none; width 0 is taken as 1. Only while no pen is held.
    int CreatePen(int style, int width, uint32_t colour) {
        return m_handle ? 0 : adopt(zazengine::CreatePen(width, colour, style));
    }
};

class CVBrush : public CVGdiHandle<tagVBrush, DeleteBrush> {
  public:
    int CreateSolidBrush(uint32_t colour) { return m_handle ? 0 : adopt(zazengine::CreateBrush(colour, VBS_SOLID)); }
};

class CVFont : public CVGdiHandle<tagVFont, DeleteFont> {
  public:
    /// A font description of which only height, width and face are kept; fonts carry no glyphs.
    int CreateFont(int height, int width, int /*escapement*/, int /*orientation*/, int /*weight*/,
                   unsigned char /*italic*/, unsigned char /*underline*/, unsigned char /*strikeOut*/,
                   unsigned char /*charSet*/, unsigned char /*outPrecision*/, unsigned char /*clipPrecision*/,
                   unsigned char /*quality*/, unsigned char /*pitchAndFamily*/, const char* face) {
        return m_handle ? 0 : adopt(zazengine::CreateFont(height, width, face));
    }
};

}  // namespace zazengine
