#pragma once
// An area that can be dragged: it draws nothing, catches the pointer, and hands every move
// of a pointer that went down on it to the DragReceiver behaviours on its object.
#include "platform/ui/widget.hpp"

namespace hs {

class DragReceiver {
public:
    // The pointer's movement since the last event, in screen pixels, y up.
    virtual void OnDrag(float dx, float dy) = 0;

protected:
    ~DragReceiver() = default;
};

class DragArea : public Widget {
public:
    void drag(float dx, float dy);

protected:
    // Its colour is never drawn, so it must not hide it either.
    float ownAlpha() const override { return 1; }
};

}  // namespace hs
