/*
 * Registers the two fit modes for content; the component only holds these settings and resizes
 * nothing itself.
 */
#include "platform/ui/ContentSizeFitter.h"

#include "platform/content/ComponentRegistry.h"

static const auto reg = ComponentType<ContentSizeFitter>("ContentSizeFitter")
                            .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
                            .Field("verticalFit", &ContentSizeFitter::verticalFit);
