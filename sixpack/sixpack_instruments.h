#pragma once
// The six instruments of both six-pack panels by the names the settings give them, at the
// centres their frames draw them (for glpanel/placement.h).

#include "glpanel/dial_laws.h"
#include "glpanel/instrument.h"
#include "glpanel/placement.h"

inline constexpr InstrumentCentre kSixpackInstruments[] = {
    {"airspeed", At(dial::kAirspeedCentre, dial::kSixpackDepth)},
    {"attitude", At(dial::kAttitudeCentre, dial::kSixpackDepth)},
    {"altimeter", At(dial::kAltimeterCentre, dial::kSixpackDepth)},
    {"turn", At(dial::kTurnCentre, dial::kSixpackDepth)},
    {"heading", At(dial::kHeadingCentre, dial::kSixpackDepth)},
    {"vertical_speed", At(dial::kVsiCentre, dial::kSixpackDepth)},
};
