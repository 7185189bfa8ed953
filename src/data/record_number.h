#pragma once

#include <QtGlobal>

namespace ledora {
class TDataModule2;

// Draws the next value of LEDORA_rno on UniQuery11 into LEDORA_rno1 (0 while drawing and after a failure).
void LEDORA_sequence(TDataModule2& data);
} // namespace ledora

// The record number drawn last.
extern qint32 LEDORA_rno1;
