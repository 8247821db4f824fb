#include "ui/snapshot.h"
