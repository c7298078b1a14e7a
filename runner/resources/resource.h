/* Identifiers of the resources in Runner.rc that the program's code loads. */
#ifndef TORQUENIX_RESOURCE_H
#define TORQUENIX_RESOURCE_H

#define IDI_APP_ICON 101

/* What the first copy tells the user when it cannot start (runner/support/start_failure.h). */
#define IDS_START_FAILURE_SINGLE_INSTANCE 201
#define IDS_START_FAILURE_WINDOW 202
#define IDS_START_FAILURE_APPLICATION_FILE 203
#define IDS_START_FAILURE_ENGINE 204
#define IDS_START_FAILURE_SYSTEM_ERROR 205

#endif
