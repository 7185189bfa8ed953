#pragma once

#include <QtGlobal>

namespace ledora {
class TDataModule2;

// Draws the next value of LEDORA_rno on UniQuery11 into LEDORA_rno1 (0 while drawing and after a
// failure). A NULL, a value of 0 or below, or one beyond 32 bits is a failed draw.
void LEDORA_sequence(TDataModule2& data);

// A drawn number that no price row uses yet: LEDORA_sequence, then one count on UniQuery11. A number
// in use means the sequence stands behind the numbers in ledora; nothing may be written with it.
qint32 drawUnusedRecordNumber(TDataModule2& data);
} // namespace ledora

// The record number drawn last.
extern qint32 LEDORA_rno1;
