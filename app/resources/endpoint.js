// Endpoints of the page framework: the device, offline, web service and
// content server endpoints. Filled in by the change that builds them.
