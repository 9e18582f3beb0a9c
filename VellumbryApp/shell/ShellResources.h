#pragma once

// Registers the shell's compiled-in files (licence texts, the icon). A static library's
// resources are only linked in when something calls for them; calling again does nothing.
void initShellResources();
