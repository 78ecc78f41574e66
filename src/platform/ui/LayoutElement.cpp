/*
 * Registers the three layout hints by name; LayoutGroup reads them when it collects and measures
 * its children.
 */
#include "platform/ui/LayoutElement.h"

#include "platform/content/ComponentRegistry.h"

static const auto reg = ComponentType<LayoutElement>("LayoutElement")
                            .Field("preferredWidth", &LayoutElement::preferredWidth)
                            .Field("preferredHeight", &LayoutElement::preferredHeight)
                            .Field("ignoreLayout", &LayoutElement::ignoreLayout);
