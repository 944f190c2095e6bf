// What another window needs of the main list to refill it: its rows, the two
// ways rows leave and are shown, nothing of the control that shows them. The
// main window's ListView1 is one; a test can be another.
#pragma once

#include "list/LinkList.h"

namespace tesmora {

class ShownLinkList {
  public:
    virtual LinkList& Model() = 0;
    // Empties the rows and the control at once.
    virtual void ClearLinkList() = 0;
    // Brings the control (row count, header) up to date with the rows.
    virtual void Sync() = 0;
    // An import of another window's has filled the rows anew: the main
    // window says what it must of them (links downloaded before).
    virtual void Imported() {}

  protected:
    ~ShownLinkList() = default;
};

}  // namespace tesmora
