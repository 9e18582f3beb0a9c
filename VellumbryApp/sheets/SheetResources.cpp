/*
 * Registers the guides from global scope, since Q_INIT_RESOURCE can't be used inside a namespace.
 */
#include "SheetResources.h"

#include <QtGlobal>

void initSheetResources()
{
    Q_INIT_RESOURCE(guides);
}
