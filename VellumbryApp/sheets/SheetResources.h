#pragma once

// The guides are compiled into the area's static library; this links them in and registers
// them. Safe to call more than once.
void initSheetResources();
