#include "ui/app.h"
