/*
 * Maps each bus trouble to the Russian text shown in the pane; the empty string after the switch
 * is returned only for a value outside the three named causes.
 */
#include "Connection/CanBusTrouble.h"

QString canBusTroubleText(CanBusTrouble trouble) {
    switch (trouble) {
    case CanBusTrouble::NoAcknowledgement:
        return QStringLiteral("на шине нет подтверждения: устройство не подключено или скорость "
                              "шины не 250 кбит/с");
    case CanBusTrouble::ErrorPassive:
        return QStringLiteral("на шине много ошибок (error passive): проверьте провода, "
                              "терминаторы и скорость шины");
    case CanBusTrouble::BusOff:
        return QStringLiteral("адаптер отключился от шины (bus-off): проверьте провода, "
                              "терминаторы и скорость шины, затем подключитесь снова");
    }
    return {};
}
