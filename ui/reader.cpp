#include "ui/reader.h"
