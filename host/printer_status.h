// The status byte of the BIOS printer service: what a printer's destinations report and what
// the printer check reads.
#pragma once

#include <cstdint>

// Bit 3 I/O error, bit 4 selected, bit 5 out of paper, bit 7 not busy. Busy, acknowledge and
// time-out are not looked at.
constexpr uint8_t PRINTER_IO_ERROR_BIT = 0x08;
constexpr uint8_t PRINTER_SELECTED_BIT = 0x10;
constexpr uint8_t PRINTER_PAPER_OUT_BIT = 0x20;
constexpr uint8_t PRINTER_NOT_BUSY_BIT = 0x80;

// Status bytes as the BIOS printer service reports them.
constexpr uint8_t PRINTER_READY_STATUS = PRINTER_NOT_BUSY_BIT | PRINTER_SELECTED_BIT; // 0x90
constexpr uint8_t PRINTER_OFFLINE_STATUS = PRINTER_IO_ERROR_BIT; // not selected: 0x08
constexpr uint8_t PRINTER_PAPER_OUT_STATUS = PRINTER_SELECTED_BIT | PRINTER_PAPER_OUT_BIT; // 0x30

constexpr bool PRINTER_NOT_READY(uint8_t status) {
    return !(status & PRINTER_SELECTED_BIT) || (status & PRINTER_IO_ERROR_BIT);
}
constexpr bool PRINTER_OUT_OF_PAPER(uint8_t status) {
    return (status & PRINTER_PAPER_OUT_BIT) != 0;
}
