// The chart state of a producer context that the interface and the emulator
// both read: the bits of CgiContext::chartFlags, set and cleared as the
// chart records pass through the application-data element, and the handle
// flags of the chart colour table's rows.
#ifndef TWEM_SRC_ENCODING_CHART_FLAGS_INTERNAL_H
#define TWEM_SRC_ENCODING_CHART_FLAGS_INTERNAL_H

#include <cstdint>

// A chart is open: the picture palette is held back until its end record.
constexpr uint8_t kChartOpen = 0x1;
// The collected tables are being sent: the records go out unremapped.
constexpr uint8_t kChartSendingTables = 0x2;
// Chart data went through the context: chart colour indexes are remapped,
// and the picture palette is the chart's until its end record.
constexpr uint8_t kChartDataSeen = 0x4;
// The picture ended while the chart was open (set by END PICTURE): the
// chart's end record cleans up the picture's colour level and palette.
constexpr uint8_t kChartPictureEnded = 0x8;

// Allocation flags of the chart colour table's rows.
constexpr uint32_t kChartRowFlags = 0x42;

#endif
