/*
 * Registers the Qt resource collection named shell.
 */
#include "ShellResources.h"

#include <QtGlobal>

// Stays outside namespaces: the macro declares a global function.
void initShellResources()
{
    Q_INIT_RESOURCE(shell);
}
