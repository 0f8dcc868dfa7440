/* Umbrella header: every exported function and boundary record. */
#ifndef TWEM_TWEM_H
#define TWEM_TWEM_H

#include "twem/base.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/helpers.h"
#include "twem/matrix.h"
#include "twem/list.h"
#include "twem/host.h"
#include "twem/stream.h"
#include "twem/compound.h"
#include "twem/structfmt.h"
#include "twem/profile.h"
#include "twem/functable.h"
#include "twem/support.h"
#include "twem/driver.h"
#include "twem/element.h"
#include "twem/context.h"
#include "twem/colour.h"
#include "twem/convert.h"
#include "twem/encoding20.h"
#include "twem/entry.h"
#include "twem/interface.h"
#include "twem/primitives.h"
#include "twem/delimiters.h"
#include "twem/descriptors.h"
#include "twem/control.h"
#include "twem/attributes.h"

#endif
