#pragma once
#include <wx/list.h>

class QORVA_Download;
// The items of one page in display order; the page deletes them.
WX_DECLARE_LIST(QORVA_Download, DownloadList);
