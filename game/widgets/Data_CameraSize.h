#pragma once
// On each player-figure template: how the figure renderer frames it.
//   { "type": "Data_CameraSize", "CemareSize": 210, "RawImageSize": [1, 1, 1] }
#include "engine/base/Math.h"
#include "engine/scene/Component.h"

class Data_CameraSize : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // sic: the scene files' name. The camera's orthographic size for this figure: half the
    // height of the view, in canvas units.
    float CemareSize = 200;
    // The display size of the figure's picture (a scale for the image showing it).
    engine::Vector3 RawImageSize{1, 1, 1};
};
