#pragma once
// Finding the pages and items of a loaded list in a notebook (test helpers shared by fixtures).
#include <wx/string.h>

#include "download/QORVA_Download.h"
#include "app/QORVA_App.h"
#include "tests/support/Harness.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

// The first item of that name on any page, in tab order.
inline QORVA_Download* FindItemNamed(QORVA_Notebook* notebook, const wxString& name)
{
    for (QORVA_NotebookPage* page : notebook->Pages())
        if (QORVA_Download* item = page->FindByName(name))
            return item;
    return nullptr;
}

// The page of a channel identifier.
inline QORVA_NotebookPage* FindChannelPage(QORVA_Notebook* notebook, const wxString& channel)
{
    for (QORVA_NotebookPage* page : notebook->Pages())
        if (page->GetChannel() == channel)
            return page;
    return nullptr;
}

// The item, scrolled into view on its page: only the items in view have a row and widgets.
inline QORVA_Download* InView(QORVA_Download* item)
{
    if (QORVA_Main* main = wxGetApp().GetMainWindow())
        if (QORVA_NotebookPage* page = FindChannelPage(main->GetNotebook(), item->GetChannelId()))
            page->ShowItem(item);
    return item;
}

inline bool WaitForStatus(QORVA_Download* item, int status, int ms = 20000)
{
    return RunUntil([&] { return item->GetStatus() == status; }, ms);
}
