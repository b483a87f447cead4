#pragma once

#include <QIcon>

// The pictures of the register's coded values: the direction of an entry and the state of its reply.
namespace RegisterImages {
QIcon direction(int direction);   // 1 incoming, 2 outgoing; none for other values
QIcon reply(int state);           // 1 not expected, 2 pending, 3 received; none for other values
}
