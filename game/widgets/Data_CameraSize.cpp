/*
 * Builds, once on first request, the type description through which scene data fills the two
 * framing values.
 */
#include "game/widgets/Data_CameraSize.h"

const engine::meta::TypeInfo& Data_CameraSize::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<Data_CameraSize, engine::Component>("Data_CameraSize")
        .Field("CemareSize", &Data_CameraSize::CemareSize)
        .Field("RawImageSize", &Data_CameraSize::RawImageSize);
    return type;
}
