// The findings of the summary compare as JSON Lines records (-j), one
// writer for each kind; the keys of version 1 are documented in the manual
// page (JSON LINES) and may be added to, never removed or renamed.
#ifndef NODEDIFF_RUN_JSON_REPORT_H_
#define NODEDIFF_RUN_JSON_REPORT_H_

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "run/findings.h"
#include "run/known_good.h"
#include "run/summary.h"

// {"type":"start","format":"nodediff","version":1,"program":...,"time":...,
// "nodes":[{"node":N,"file":...},...]}: every entry of the configuration in
// its order, as the listing shows them, opened or not.
void writeStartRecord(const LocalTime* now);

// {"type":"configuration","problem":"number used more than once",...},
// {"type":"configuration","problem":"one file",...},
// {"type":"configuration","problem":"can't be opened","node":N,"file":...,"reason":...}
// or {"type":"configuration","problem":"data file","file":...,"reason":...}.
void writeConfigRecord(const ConfigFinding& f);

// {"type":"end","line":N,"ended":[...],"reading":[...]}, with "version" and
// "version_end" when the version is known.
void writeEndRecord(const EndFinding& f);

// {"type":"line","line":N,"kind":...,"description":...,"groups":[...],...}.
void writeLineRecord(const LineFinding& f);

// {"type":"known_good","node":N,"change":"new"} ("gone", "another file").
void writeNodeChangeRecord(const NodeChange& c);

// {"type":"drift","line":N,"description":...,"changes":[{"nodes":[...],
// "now":...,"was":...},...]}, null for a value that is not there.
void writeDriftRecord(const LineDrift& drift);

// {"type":"kept","file":...,"nodes":N,"lines":M,"log":...}.
void writeKeptRecord(std::string_view path, uint64_t nodes, uint64_t lines, std::string_view log);

// {"type":"summary",...,"status":S}: the counts and the run's exit status.
void writeSummaryRecord(const Summary& s, int status);

#endif  // NODEDIFF_RUN_JSON_REPORT_H_
