#pragma once
// Every picture the programs load, as the generator writes it into the assets folder.

#include <array>

namespace asset_files {

constexpr std::array<const char*, 25> kInstrumentBitmaps = {
    // six-pack panels 1.35 and 1.36
    "Directional_Gyro_Card.BMP", "Directional_Gyro_Mask.BMP", "airspeed24.BMP", "barramiles.BMP",
    "altimetro.BMP", "barracien.BMP", "Directional_Gyro_Background.BMP", "actitudfondo.BMP",
    "actitudplano.BMP", "actitudbars.BMP", "actitudbank.BMP", "VerticalSpeed.BMP",
    "fondoangulo.BMP", "angulo.BMP", "actitudplanomask.BMP", "actitudbankmask.BMP",
    "actitudbarsmask.BMP", "barradiezmil.BMP",
    // VOR & ADF panel
    "Direc2.BMP", "Direc3.BMP", "Direc5.BMP", "Directional3.BMP", "diregyromask.BMP",
    "vor2barra.BMP", "OBS.BMP"};

// Masks multiply what lies beneath: white keeps it, black clears it for the next image.
constexpr std::array<const char*, 3> kMaskBitmaps = {"actitudplanomask.BMP", "actitudbankmask.BMP",
                                                     "actitudbarsmask.BMP"};

constexpr const char* kRadioPicture = "GRUPORADIO.JPG";

}  // namespace asset_files
