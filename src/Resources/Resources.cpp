/*
 * Registers the resource bundle named resources with Qt's resource system.
 */
#include "Resources/Resources.h"

#include <QtGlobal>

void registerResources() {
    Q_INIT_RESOURCE(resources);
}
