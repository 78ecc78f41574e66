/*
 * Registers Recorder under the name TestRecorder during static initialisation; its journal, hooks
 * and recordFrames flag are given no field there.
 */
#include "support/Recorder.h"

#include "platform/content/ComponentRegistry.h"

namespace {
const auto reg = ComponentType<Recorder>("TestRecorder")
                     .Field("label", &Recorder::label)
                     .Field("count", &Recorder::count)
                     .Field("speed", &Recorder::speed)
                     .Field("target", &Recorder::target)
                     .Field("peer", &Recorder::peer);
}
