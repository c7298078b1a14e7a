/* Identifiers of the resources in Runner.rc that the program's code loads. */
#ifndef TORQUENIX_RESOURCE_H
#define TORQUENIX_RESOURCE_H

#define IDI_APP_ICON 101

#endif
